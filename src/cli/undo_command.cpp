/*
 * Declares the undo command and carries it out. The parsed arguments become the core's options,
 * the undo runs with a TerminalObserver reporting on it, and the summary is printed after the work
 * has ended. The exit status is settled last, from the error entries, the signal and the state of
 * the output.
 */
#include "cli/undo_command.h"

#include <CLI/CLI.hpp>
#include <optional>
#include <string>

#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "cli/stoppable_work.h"
#include "cli/terminal_observer.h"
#include "cli/undo_summary.h"
#include "platform/app_files.h"
#include "tagging/undo_last_run.h"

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

}  // namespace

// The options write into `arguments` while the command line is parsed, so it must outlive the
// parse.
void DeclareUndoCommand(CLI::App& command, UndoArguments& arguments) {
    // Passed as a function, not called here, so the log and record paths in the text are looked up
    // only when help is shown.
    command.footer(UndoFooter);
    command.add_option("FOLDER", arguments.Folder, "the folder the run was started on")->required();
    DeclareOutputOptions(command, arguments.Output,
                         {.DryRun = "change nothing, write no log; print what would be put back",
                          .Log = "append to FILE, the log of the run to undo",
                          .Json = "the dry run's report and the summary as JSON lines"});
}

// Both early returns give ExitNotStarted and print no summary: one for an unusable log choice,
// before any work, the other when the work could not start.
int RunUndoCommand(const UndoArguments& arguments, std::FILE* out, std::FILE* err) {
    const OutputOptions& report = arguments.Output;
    if (!LogChoiceNamesAFile(report.Log, err)) return ExitNotStarted;
    UndoOptions options;
    // Made absolute here, so that the summary names the folder wherever it is
    // read; the core makes it absolute the same way.
    options.StartFolder = AbsoluteFromHere(arguments.Folder);
    options.DryRun = report.DryRun;
    // Without --log the path keeps its default; with it, a relative path is resolved like the
    // folder's.
    if (report.Log) options.LogPath = AbsoluteFromHere(*report.Log);

    // Shared by the observer and the summary, so a dry run's report lines are written before the
    // summary. The observer keeps a reference to it, so it has to be declared first.
    OutputStream output(out);
    TerminalObserver observer(TerminalOptionsFor(report.Output.Quiet, report.Output.Json, err),
                              output, err);
    UndoSummary summary;
    // An empty result means the undo did not start; otherwise it holds the signal value that the
    // exit status takes into account. The lambda fills `summary` by reference, so the summary is
    // meaningful only once the result is known to be there.
    const std::optional<int> signal =
        DoStoppable(err, [&] { summary = UndoLastRun(options, observer); });
    if (!signal) return ExitNotStarted;
    // Quiet drops the summary in both forms, but the output is still finished below, since a
    // failed write can change the exit status.
    if (!report.Output.Quiet) {
        output.Write(report.Output.Json
                         ? UndoSummaryJson(summary, options.StartFolder, options.DryRun)
                         : UndoSummaryText(summary, options.StartFolder, options.DryRun));
    }
    return FinishOutput(output, ExitStatusFor(summary.ErrorEntries, *signal), err);
}

}  // namespace korvalin
