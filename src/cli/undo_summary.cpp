/*
 * Turns the counts of an undo into one line, as a sentence for people or a JSON object for
 * scripts. Both forms word a dry run as what would happen, and both escape folder, time and log
 * path for their own kind of reader.
 */
#include "cli/undo_summary.h"

#include "cli/command_support.h"
#include "cli/json.h"
#include "cli/printable.h"

namespace korvalin {

namespace {

std::string Number(std::int64_t number) { return std::to_string(number); }

}  // namespace

std::string UndoSummaryText(const UndoSummary& summary, const std::string& folder, bool dryRun) {
    const std::string where = Printable(folder);
    // Checked before `dryRun`, so a dry run and a real undo say the same when there is no record,
    // and none of the counts is shown.
    if (!summary.RecordFound) {
        return "Nothing to undo on " + where + ": no run on that folder left a record of what " +
               "it changed.\n";
    }
    const std::string ran = "the run of " + Printable(summary.RunStarted) + " on " + where + ": ";
    if (dryRun) {
        return "Would undo " + ran + Count(summary.FilesRestored, "file", "files") +
               " would be restored, " + Number(summary.FilesAsBefore) + " already as before, " +
               Number(summary.FilesLeftAlone) + " would be left alone (changed since), " +
               Count(summary.PlaylistsRestored, "playlist", "playlists") + " would be restored, " +
               Count(summary.ErrorEntries, "error entry", "error entries") + "\n";
    }
    // Only this form names the log, because a dry run writes none.
    return "Undid " + ran + Count(summary.FilesRestored, "file", "files") + " restored, " +
           Number(summary.FilesAsBefore) + " already as before, " + Number(summary.FilesLeftAlone) +
           " left alone (changed since), " +
           Count(summary.PlaylistsRestored, "playlist", "playlists") + " restored, " +
           Count(summary.ErrorEntries, "error entry", "error entries") +
           "; log: " + Printable(summary.LogPath) + "\n";
}

// Without a record, "run_started" is null and the counts are still written. Twelve restored files
// read `"restored": 12` after an undo and `"would_restore": 12` in a dry run, so a script must
// look for the key that fits the mode.
std::string UndoSummaryJson(const UndoSummary& summary, const std::string& folder, bool dryRun) {
    // A dry run's counts are what would be done: named so, as the tag
    // command's "would_change" is.
    std::string line =
        "{\"folder\": " + JsonString(folder) +
        ", \"record_found\": " + (summary.RecordFound ? "true" : "false") +
        ", \"run_started\": " + (summary.RecordFound ? JsonString(summary.RunStarted) : "null") +
        (dryRun ? ", \"would_restore\": " : ", \"restored\": ") + Number(summary.FilesRestored) +
        ", \"as_before\": " + Number(summary.FilesAsBefore) +
        (dryRun ? ", \"would_leave_alone\": " : ", \"left_alone\": ") +
        Number(summary.FilesLeftAlone) +
        (dryRun ? ", \"playlists_would_restore\": " : ", \"playlists_restored\": ") +
        Number(summary.PlaylistsRestored) + ", \"error_entries\": " + Number(summary.ErrorEntries);
    if (summary.RecordFound && !dryRun) line += ", \"log\": " + JsonString(summary.LogPath);
    return line + "}\n";
}

}  // namespace korvalin
