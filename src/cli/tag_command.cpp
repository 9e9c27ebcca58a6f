/*
 * Declares the tag command's options, turns the parsed values into RunOptions and runs the tagging
 * with its report. DeclareTagCommand binds the options to a TagArguments, which RunTagCommand
 * later reads and passes on to TagAndReport. There the run happens inside DoStoppable, so that a
 * signal or a Failure still leads to a proper exit status. The summary is then written as text or
 * as one JSON object, both built from the same RunSummary. The help footer shows the paths in use
 * on this machine.
 */
#include "cli/tag_command.h"

#include <CLI/CLI.hpp>

#include "base/path_functions.h"
#include "base/text.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/json.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "cli/stoppable_work.h"
#include "cli/terminal_observer.h"
#include "id3v2/id3v2_tag.h"
#include "platform/app_files.h"
#include "platform/executable_path.h"
#include "settings/settings_store.h"

namespace korvalin {

namespace {

int TagAndReport(const RunOptions& options, const CommandOutput& report, std::FILE* out,
                 std::FILE* err) {
    // Handed to the observer as well as used for the summary, and passed to FinishOutput last,
    // once nothing more is to be written.
    OutputStream output(out);
    TerminalObserver observer(TerminalOptionsFor(report.Quiet, report.Json, err), output, err);
    Id3v2Tag id3v2;
    // Built on id3v2 and passed to the run by address, so both have to live until DoStoppable
    // returns.
    TagObjectFor<Id3v2Tag> id3v2Object(id3v2);
    // Declared outside the lambda because it is read after the work. If the run raises a Failure
    // it is never assigned, and the return below keeps it from being printed.
    RunSummary summary;
    const std::optional<int> signal =
        DoStoppable(err, [&] { summary = RunTagging(options, observer, &id3v2Object); });
    // No value means a Failure that DoStoppable has already printed; a value of 0 means that no
    // signal came, so the two must not be mixed up.
    if (!signal) return ExitNotStarted;
    if (!report.Quiet) {
        output.Write(report.Json ? SummaryJson(summary, options.DryRun)
                                 : SummaryText(summary, options.DryRun));
    }
    // Quiet drops the summary but not the status, which still reflects errors and signals. A
    // stopped run also gets here, after its summary.
    return FinishOutput(output, ExitStatusFor(summary.ErrorEntries, *signal), err);
}

}  // namespace

// CLI11 keeps references to the fields of arguments and fills them while parsing, so the object
// must outlive the parse.
void DeclareTagCommand(CLI::App& command, TagArguments& arguments) {
    // The function is passed, not its result, so the paths are looked up when the help is printed.
    command.footer(TagHelpFooter);
    command.add_option("FOLDER", arguments.Folder, "the folder to start with")->required();
    command.add_option("--tag", arguments.TagVersion, "which tag to write (default id3v1)")
        ->check(CLI::IsMember({"id3v1", "id3v2"}, CLI::ignore_case))
        ->option_text("id3v1|id3v2");
    command.add_flag("--no-recursive", arguments.NoRecursive, "only the files directly in FOLDER");
    command.add_flag("--no-album", arguments.NoAlbum, "leave the Album field alone");
    command.add_flag("--no-playlists", arguments.NoPlaylists,
                     "write no playlist into the first-level subfolders");
    DeclareOutputOptions(command, arguments.Output,
                         {.DryRun = "change nothing, write no log; print what would change",
                          .Log = "append the run's log block to FILE",
                          .Json = "the dry run's changes and the summary as JSON lines"});
}

int RunTagCommand(const TagArguments& arguments, std::FILE* out, std::FILE* err) {
    const OutputOptions& output = arguments.Output;
    if (!LogChoiceNamesAFile(output.Log, err)) return ExitNotStarted;
    RunOptions options;
    options.StartFolder = arguments.Folder;
    options.DryRun = output.DryRun;
    // Without --log, LogPath keeps the value that RunOptions starts with.
    if (output.Log) {
        // Made absolute here, so that the summary names the file wherever it
        // is read, and two spellings of one log exclude each other's runs.
        options.LogPath = IsAbsolutePath(*output.Log) ? WithOwnSeparators(*output.Log)
                                                      : AbsoluteFromHere(*output.Log);
    }
    // The option is accepted in either case, so the text is lowered before comparing: "ID3V2"
    // selects Id3v2, and what is not "id3v2" falls to Id3v1.
    options.TagVersion =
        ToLower(arguments.TagVersion) == "id3v2" ? TagVersion::Id3v2 : TagVersion::Id3v1;
    // The flags are phrased as refusals and the run's options as permissions, hence the negations:
    // with no flag given, all three are on.
    options.Recursive = !arguments.NoRecursive;
    options.AlbumFromFolder = !arguments.NoAlbum;
    options.PlaylistPerTopFolder = !arguments.NoPlaylists;
    return TagAndReport(options, output.Output, out, err);
}

std::string TagHelpFooter() {
    const std::string log = Printable(LogFilePath());
    // The file name comes from the executable's own name, so a renamed program shows a different
    // settings file here.
    const std::string settings =
        Printable(JoinPath(SettingsFolder(), ExecutableBaseName() + ".ini"));
    return "Files:\n"
           "  log       " +
           log +
           " (--log FILE writes the run's block elsewhere)\n"
           "  settings  " +
           settings +
           "\n"
           "  journals  " +
           Printable(JournalFolderPath()) +
           " (what undoing an interrupted run needs)\n"
           "  undo      " +
           Printable(UndoFolderPath()) +
           " (korvalin undo; beside FILE with --log FILE)\n"
           "\n"
           "Examples:\n"
           "  korvalin tag ~/Music                  tag every MP3 file under ~/Music\n"
           "  korvalin tag ~/Music -n               show what would change, change nothing\n"
           "  korvalin tag ~/Music --tag id3v2 -q   write ID3v2 tags, print nothing\n"
           "  korvalin tag . --no-album --log run.log\n"
           "                                        keep the albums, log to ./run.log\n"
           "  korvalin tag ~/Music -n --json        the changes as JSON, one object a line\n"
           "\n"
           "Exit status:\n"
           "  0    the run logged no error entry\n"
           "  1    the run logged at least one error entry, or the output could not be\n"
           "       written\n"
           "  2    usage error, a bad or missing folder, the root folder, a log that cannot\n"
           "       be opened, or another run at work on the folder or log; nothing was\n"
           "       touched\n"
           "  130  stopped by Ctrl-C (SIGINT); 143 stopped by SIGTERM. A second signal\n"
           "       ends the program at once\n";
}

// FilesWritten serves both modes: a value of 3 reads "3 written" after a real run and "3 would
// change" after a dry run.
std::string SummaryText(const RunSummary& summary, bool dryRun) {
    std::string line = Count(summary.FilesListed, "file", "files") + " listed, " +
                       Count(summary.Mp3Files, "MP3 file", "MP3 files") + " taken up, " +
                       std::to_string(summary.FilesWritten) +
                       (dryRun ? " would change, " : " written, ") +
                       std::to_string(summary.FilesUnchanged) + " unchanged, " +
                       Count(summary.ErrorEntries, "error entry", "error entries");
    if (summary.Stopped) line += "; stopped before the end";
    // The size is mentioned only when LargeUndoRecordMegabytes yields a value.
    if (const auto megabytes = LargeUndoRecordMegabytes(summary)) {
        line += "; the undo record takes " + std::to_string(*megabytes) + " MB";
    }
    // A dry run writes no log, so naming one would mislead.
    if (!dryRun) line += "; log: " + Printable(summary.LogPath);
    return line + "\n";
}

// The object is put together by hand: numbers and booleans need no escaping. Its key for
// FilesWritten depends on the mode, "written" or "would_change", so a reader of the JSON has to
// expect either.
std::string SummaryJson(const RunSummary& summary, bool dryRun) {
    std::string line = "{\"files_listed\": " + std::to_string(summary.FilesListed) +
                       ", \"mp3_files\": " + std::to_string(summary.Mp3Files) +
                       (dryRun ? ", \"would_change\": " : ", \"written\": ") +
                       std::to_string(summary.FilesWritten) +
                       ", \"unchanged\": " + std::to_string(summary.FilesUnchanged) +
                       ", \"error_entries\": " + std::to_string(summary.ErrorEntries) +
                       ", \"stopped\": " + (summary.Stopped ? "true" : "false");
    // Appears under the same condition as in the text summary, but gives the exact bytes instead
    // of megabytes.
    if (LargeUndoRecordMegabytes(summary)) {
        line += ", \"undo_record_bytes\": " + std::to_string(summary.UndoRecordBytes);
    }
    // Goes through JsonString, not Printable, whose "\xNN" escapes are not valid JSON.
    if (!dryRun) line += ", \"log\": " + JsonString(summary.LogPath);
    return line + "}\n";
}

}  // namespace korvalin
