/*
 * Builds one playlist or a numbered set from the files of a folder that match a pattern. Every
 * argument is checked and the files are searched before the builder is set up, so each return with
 * ExitNotStarted leaves the existing playlists alone. While Save() runs, the builder's WorkStatus
 * callback prints the path of each playlist and has the old ones looked at again. Problems from
 * the search on add to one error count, which decides between ExitClean and ExitErrors at the end.
 */
#include "cli/playlist_make.h"

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "platform/file_access.h"
#include "playlist/name_masks.h"
#include "playlist/old_playlists.h"
#include "playlist/playlist_builder.h"
#include "playlist/playlist_files.h"
#include "playlist/playlist_names.h"

namespace korvalin {

int RunPlaylistMake(const PlaylistMakeOptions& options, std::FILE* out, std::FILE* err) {
    const std::string folder = AbsoluteFromHere(options.Folder);
    if (folder.empty() || KindAt(folder) != EntryKind::Folder) {
        PrintError(err, "no such folder: " + options.Folder);
        return ExitNotStarted;
    }
    // The folder's own name goes through the same check as a typed one, so a default that is not
    // allowed is refused too.
    const std::string name = options.Name ? *options.Name : DefaultPlaylistName(folder);
    if (const std::string problem = PlaylistNameProblem(name); !problem.empty()) {
        PrintError(err, "--name " + name + ": " + problem);
        return ExitNotStarted;
    }
    // An optional, because construction can raise a Failure that must be caught here while the
    // masks are still needed after the try block.
    std::optional<NameMasks> masks;
    try {
        masks.emplace(options.Pattern);
    } catch (const Failure& failure) {
        PrintError(err, "--pattern: " + failure.Record().Description);
        return ExitNotStarted;
    }
    if (masks->Empty()) {
        PrintError(err, "--pattern needs at least one mask, such as *.mp3");
        return ExitNotStarted;
    }
    const std::string target = options.Out ? AbsoluteFromHere(*options.Out) : folder;
    if (target.empty()) {
        PrintError(err, "--out needs a folder");
        return ExitNotStarted;
    }

    // An error during the search is printed and counted but does not end the command: if files
    // were found, they are still listed and the status becomes ExitErrors.
    int errors = 0;
    const std::vector<std::string> files = FindPlaylistFiles(
        folder, options.Recursive, *masks, [&](const std::string&, const ErrorRecord& error) {
            PrintError(err, error.Description);
            ++errors;
        });
    if (files.empty()) {
        // An empty playlist would replace a good one for the sake of a typing
        // slip in the pattern.
        PrintError(
            err, "no file in " + folder + " matches " + options.Pattern + "; nothing was written");
        return ExitNotStarted;
    }

    PlaylistBuilder playlist;
    playlist.Folder(target);
    playlist.Prefix(name);
    playlist.SinglePlaylist(options.MaxEntries == 0);
    playlist.MaxEntries(options.MaxEntries);
    playlist.Shuffled(options.Shuffle);
    playlist.DatedPrefix(options.Dated);
    playlist.TrashOldPlaylists(true);
    for (const std::string& file : files) playlist.Add(file);

    OutputStream output(out);
    std::optional<OldPlaylists> old;
    // Set up before Save(), since the callback calls LookAgain() on it. A single playlist has no
    // numbered predecessors to report, so it stays empty then.
    if (!playlist.SinglePlaylist()) old.emplace(target, name);
    playlist.WorkStatus = [&](std::int64_t current, std::int64_t total,
                              const std::string& message) {
        // Steps are told apart by the builder's exact message text; if that wording changed, no
        // path would be printed and LookAgain() would not be called.
        if (message != "Creating playlists...") return;
        // Raised once the old playlists are gone, before the first is written.
        if (current == 0) {
            if (old) old->LookAgain();
            return;
        }
        const std::string number =
            playlist.SinglePlaylist() ? std::string() : FormatPlaylistNumber(current, total);
        // The prefix is asked of the builder rather than taken from name, so the printed path
        // follows what the builder uses.
        output.Write(Printable(PlaylistFileName(target, playlist.Prefix(), number)) + "\n");
    };
    bool saved = false;
    try {
        playlist.Save();
        saved = true;
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        ++errors;
    }

    // A left-out entry counts as an error even when the save succeeded.
    for (const std::string& entry : playlist.LeftOutEntries()) {
        PrintError(err, entry + ": left out, as a line of a playlist cannot hold a line break");
        ++errors;
    }
    const std::string playlists = Count(playlist.PlaylistsWritten(), "playlist", "playlists");
    const auto listed = static_cast<std::int64_t>(files.size() - playlist.LeftOutEntries().size());
    // After a failure the number of files listed is not known, so only the playlists written are
    // counted. On success, 10 files with 1 left out give 9.
    std::string summary = saved ? Count(listed, "file", "files") + " in " + playlists
                                : playlists + " written before the failure";
    if (old) {
        for (const std::string& path : old->Stayed()) {
            PrintError(err, path + ": could not be moved to the trash");
            ++errors;
        }
        if (old->Trashed() > 0) {
            summary += "; " + Count(old->Trashed(), "old playlist", "old playlists") +
                       " moved to the trash";
        }
    }
    output.Write(summary + "\n");
    return FinishOutput(output, errors == 0 ? ExitClean : ExitErrors, err);
}

}  // namespace korvalin
