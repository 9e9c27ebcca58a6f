#include "cli/tag_command.h"

#include <unistd.h>

#include "cli/terminal_observer.h"
#include "id3v2/id3v2_tag.h"
#include "platform/error.h"
#include "tagging/run_tagging.h"

namespace korvalin {

int RunTagCommand(const RunOptions& options, bool quiet, std::FILE* out, std::FILE* err) {
    TerminalObserver observer(!quiet && ::isatty(::fileno(err)) == 1, out, err);
    ID3v2Tag id3v2;
    TagObjectFor<ID3v2Tag> id3v2Object(id3v2);
    RunSummary summary;
    try {
        summary = RunTagging(options, observer, &id3v2Object);
    } catch (const Failure& failure) {
        std::fprintf(err, "korvalin: %s\n", failure.Record().Description.c_str());
        return ExitNotStarted;
    }
    if (!quiet) {
        std::fprintf(
            out,
            "%lld files listed, %lld MP3 files taken up, %lld %s, %lld unchanged, "
            "%lld error entries%s%s\n",
            static_cast<long long>(summary.FilesListed), static_cast<long long>(summary.Mp3Files),
            static_cast<long long>(summary.FilesWritten),
            options.DryRun ? "would change" : "written",
            static_cast<long long>(summary.FilesUnchanged),
            static_cast<long long>(summary.ErrorEntries),
            options.DryRun ? "" : "; log: ", options.DryRun ? "" : summary.LogPath.c_str());
    }
    return summary.ErrorEntries == 0 ? ExitClean : ExitErrors;
}

}  // namespace korvalin
