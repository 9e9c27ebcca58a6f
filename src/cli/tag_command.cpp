#include "cli/tag_command.h"

#include "cli/command_support.h"
#include "cli/json.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "cli/stoppable_work.h"
#include "cli/terminal_observer.h"
#include "id3v2/id3v2_tag.h"
#include "tagging/run_tagging.h"

namespace korvalin {

std::string SummaryText(const RunSummary& summary, bool dryRun) {
    std::string line = Count(summary.FilesListed, "file", "files") + " listed, " +
                       Count(summary.Mp3Files, "MP3 file", "MP3 files") + " taken up, " +
                       std::to_string(summary.FilesWritten) +
                       (dryRun ? " would change, " : " written, ") +
                       std::to_string(summary.FilesUnchanged) + " unchanged, " +
                       Count(summary.ErrorEntries, "error entry", "error entries");
    if (summary.Stopped) line += "; stopped before the end";
    if (const auto megabytes = LargeUndoRecordMegabytes(summary)) {
        line += "; the undo record takes " + std::to_string(*megabytes) + " MB";
    }
    if (!dryRun) line += "; log: " + Printable(summary.LogPath);
    return line + "\n";
}

std::string SummaryJson(const RunSummary& summary, bool dryRun) {
    std::string line = "{\"files_listed\": " + std::to_string(summary.FilesListed) +
                       ", \"mp3_files\": " + std::to_string(summary.Mp3Files) +
                       (dryRun ? ", \"would_change\": " : ", \"written\": ") +
                       std::to_string(summary.FilesWritten) +
                       ", \"unchanged\": " + std::to_string(summary.FilesUnchanged) +
                       ", \"error_entries\": " + std::to_string(summary.ErrorEntries) +
                       ", \"stopped\": " + (summary.Stopped ? "true" : "false");
    if (LargeUndoRecordMegabytes(summary)) {
        line += ", \"undo_record_bytes\": " + std::to_string(summary.UndoRecordBytes);
    }
    if (!dryRun) line += ", \"log\": " + JsonString(summary.LogPath);
    return line + "}\n";
}

int RunTagCommand(const RunOptions& options, const TagCommandOutput& report, std::FILE* out,
                  std::FILE* err) {
    OutputStream output(out);
    TerminalObserver observer(TerminalOptionsFor(report.Quiet, report.Json, err), output, err);
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> id3v2Object(id3v2);
    RunSummary summary;
    const std::optional<int> signal =
        DoStoppable(err, [&] { summary = RunTagging(options, observer, &id3v2Object); });
    if (!signal) return ExitNotStarted;
    if (!report.Quiet) {
        output.Write(report.Json ? SummaryJson(summary, options.DryRun)
                                 : SummaryText(summary, options.DryRun));
    }
    return FinishOutput(output, ExitStatusFor(summary.ErrorEntries, *signal), err);
}

int RunTagCommand(const RunOptions& options, bool quiet, std::FILE* out, std::FILE* err) {
    return RunTagCommand(options, TagCommandOutput{.Quiet = quiet}, out, err);
}

}  // namespace korvalin
