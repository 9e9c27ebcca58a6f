/*
 * Checks the playlists one after another, each on its own: a Failure from one is printed and the
 * loop goes on with the next. CheckPlaylist first finds the missing entries, then removes them
 * unless it is a dry run, then reports. The report and the final status meet in FinishOutput.
 */
#include "cli/playlist_check.h"

#include "base/error.h"
#include "base/text.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "playlist/missing_entries.h"

namespace korvalin {

namespace {

constexpr const char* Source = "playlist check";

// Checks one playlist; raises a Failure when it cannot be read or written.
void CheckPlaylist(const std::string& path, bool dryRun, OutputStream& output) {
    const MissingEntries found = FindMissingEntries(path);
    const std::string name = Printable(path);
    const std::string entries =
        Count(static_cast<std::int64_t>(found.Entries.size()), "entry", "entries");
    if (found.Removed.empty()) {
        output.Write(name + ": " + entries + ", none removed\n");
        return;
    }
    // Comes before the report: when the rewrite raises a Failure, no entry has been printed as
    // removed.
    if (!dryRun) RemoveMissingEntries(path, found);

    const std::string verb = dryRun ? ": would remove " : ": removed ";
    for (const std::string& entry : found.Removed) {
        // A removed line of nothing but blanks would be invisible in the report, so it is named
        // instead.
        output.Write(name + verb + (Trim(entry).empty() ? "a blank line" : Printable(entry)) +
                     "\n");
    }
    output.Write(name + ": " + std::to_string(found.Removed.size()) + " of " + entries +
                 (dryRun ? " would be removed\n" : " removed\n"));
}

}  // namespace

int RunPlaylistCheck(const PlaylistCheckOptions& options, std::FILE* out, std::FILE* err) {
    OutputStream output(out);
    int status = ExitClean;
    for (const std::string& file : options.Files) {
        try {
            if (file.empty()) {
                // Raised inside the loop's try, so an empty name counts as one failed playlist and
                // the rest are still checked.
                throw Failure(errors::PathNotFound, Source, "An empty name names no playlist.");
            }
            CheckPlaylist(AbsoluteFromHere(file), options.DryRun, output);
        } catch (const Failure& failure) {
            PrintError(err, failure.Record().Description);
            // Never set back: one failure among many files decides the status.
            status = ExitErrors;
        }
    }
    return FinishOutput(output, status, err);
}

}  // namespace korvalin
