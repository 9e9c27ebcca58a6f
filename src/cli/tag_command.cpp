#include "cli/tag_command.h"

#include <unistd.h>

#include <cstring>

#include "cli/output_stream.h"
#include "cli/printable.h"
#include "cli/terminal_observer.h"
#include "id3v2/id3v2_tag.h"
#include "platform/error.h"
#include "tagging/run_tagging.h"

namespace korvalin {

namespace {

std::string Summary(const RunSummary& summary, bool dryRun) {
    std::string line =
        std::to_string(summary.FilesListed) + " files listed, " + std::to_string(summary.Mp3Files) +
        " MP3 files taken up, " + std::to_string(summary.FilesWritten) +
        (dryRun ? " would change, " : " written, ") + std::to_string(summary.FilesUnchanged) +
        " unchanged, " + std::to_string(summary.ErrorEntries) + " error entries";
    if (!dryRun) line += "; log: " + Printable(summary.LogPath);
    return line + "\n";
}

}  // namespace

int FinishOutput(OutputStream& output, int status, std::FILE* err) {
    if (status == ExitNotStarted) return status;
    const int error = output.Finish();
    if (error == 0) return status;
    std::fprintf(err, "korvalin: cannot write the output: %s\n", std::strerror(error));
    return ExitErrors;
}

int RunTagCommand(const RunOptions& options, bool quiet, std::FILE* out, std::FILE* err) {
    OutputStream output(out);
    TerminalObserver observer(!quiet && ::isatty(::fileno(err)) == 1, output, err);
    ID3v2Tag id3v2;
    TagObjectFor<ID3v2Tag> id3v2Object(id3v2);
    RunSummary summary;
    try {
        summary = RunTagging(options, observer, &id3v2Object);
    } catch (const Failure& failure) {
        std::fprintf(err, "korvalin: %s\n", Printable(failure.Record().Description).c_str());
        return ExitNotStarted;
    }
    if (!quiet) output.Write(Summary(summary, options.DryRun));
    return FinishOutput(output, summary.ErrorEntries == 0 ? ExitClean : ExitErrors, err);
}

}  // namespace korvalin
