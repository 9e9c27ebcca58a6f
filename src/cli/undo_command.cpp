#include "cli/undo_command.h"

#include <CLI/CLI.hpp>
#include <memory>
#include <optional>
#include <string>

#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "cli/stoppable_work.h"
#include "cli/terminal_observer.h"
#include "cli/undo_summary.h"
#include "platform/app_files.h"

namespace korvalin {

namespace {

std::string UndoFooter() {
    return "What is put back: the tags, the modes (a read-only file the run made\n"
           "writable) and the playlists that the last run on FOLDER changed, each as it\n"
           "was before that run. FOLDER is the folder that run was given. A file changed\n"
           "since by something else is left alone and reported, one error entry each,\n"
           "so that no later change is lost. Running korvalin tag on FOLDER again redoes\n"
           "the run.\n"
           "\n"
           "What a run changed is recorded beside its log, one record per start folder,\n"
           "which the next run on that folder that changes something replaces: a run\n"
           "given --log FILE is undone with the same --log FILE. What an undo could not\n"
           "put back, or did not reach before Ctrl-C, stays in the record for the next\n"
           "undo. A dry run reads the record and touches nothing.\n"
           "\n"
           "Files:\n"
           "  log       " +
           Printable(LogFilePath()) +
           " (--log FILE writes the undo's block elsewhere)\n"
           "  records   " +
           Printable(UndoFolderPath()) +
           " (beside FILE with --log FILE)\n"
           "\n"
           "Examples:\n"
           "  korvalin undo ~/Music          undo the last run on ~/Music\n"
           "  korvalin undo ~/Music -n       show what would be put back, change nothing\n"
           "  korvalin undo ~/Music --json   the summary as JSON\n"
           "\n"
           "Exit status:\n"
           "  0    done without an error entry, or there was nothing to undo\n"
           "  1    a file was left alone or could not be put back (see the log), or the\n"
           "       output could not be written\n"
           "  2    usage error, a missing folder, a log that cannot be opened, or a run at\n"
           "       work on the folder or log; nothing was touched\n"
           "  130  stopped by Ctrl-C (SIGINT) after the file at hand; 143 stopped by\n"
           "       SIGTERM. A second signal ends the program at once\n";
}

// What `korvalin undo` takes from its command line.
struct UndoArguments {
    std::string Folder;
    bool DryRun = false;
    UndoCommandOutput Output;
    std::optional<std::string> Log;
};

}  // namespace

void AddUndoCommand(CLI::App& app, CommandAction& action) {
    const auto arguments = std::make_shared<UndoArguments>();
    CLI::App* undo = app.add_subcommand(
        "undo", "Put back what the last run on FOLDER changed: tags, modes and playlists.");
    undo->footer(UndoFooter);
    // Left-over arguments are checked after parsing, so that an unknown
    // option can be answered with the one that was probably meant.
    undo->allow_extras();
    undo->add_option("FOLDER", arguments->Folder, "the folder the run was started on")->required();
    undo->add_flag("-n,--dry-run", arguments->DryRun,
                   "change nothing, write no log; print what would be put back");
    undo->add_flag("-q,--quiet", arguments->Output.Quiet,
                   "no progress display, no summary, no error entries on stderr");
    undo->add_option("--log", arguments->Log, "append to FILE, the log of the run to undo")
        ->option_text("FILE");
    undo->add_flag("--json", arguments->Output.Json,
                   "the dry run's report and the summary as JSON lines");
    undo->callback([&action, arguments] {
        action = [arguments] {
            UndoOptions options;
            // Made absolute here, so that the summary names the folder wherever
            // it is read; the core makes it absolute the same way.
            options.StartFolder = AbsoluteFromHere(arguments->Folder);
            options.DryRun = arguments->DryRun;
            if (arguments->Log) {
                if (arguments->Log->empty()) {
                    std::fprintf(stderr, "korvalin: --log needs a file name\n");
                    return ExitNotStarted;
                }
                options.LogPath = AbsoluteFromHere(*arguments->Log);
            }
            return RunUndoCommand(options, arguments->Output);
        };
    });
}

int RunUndoCommand(const UndoOptions& options, const UndoCommandOutput& report, std::FILE* out,
                   std::FILE* err) {
    OutputStream output(out);
    TerminalObserver observer(TerminalOptionsFor(report.Quiet, report.Json, err), output, err);
    UndoSummary summary;
    const std::optional<int> signal =
        DoStoppable(err, [&] { summary = UndoLastRun(options, observer); });
    if (!signal) return ExitNotStarted;
    if (!report.Quiet) {
        output.Write(report.Json ? UndoSummaryJson(summary, options.StartFolder, options.DryRun)
                                 : UndoSummaryText(summary, options.StartFolder, options.DryRun));
    }
    return FinishOutput(output, ExitStatusFor(summary.ErrorEntries, *signal), err);
}

}  // namespace korvalin
