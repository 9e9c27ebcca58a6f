#include "cli/playlist_copy.h"

#include <filesystem>
#include <optional>

#include "base/error.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "platform/file_access.h"
#include "playlist/old_playlists.h"
#include "playlist/playlist_builder.h"
#include "playlist/playlist_names.h"

namespace korvalin {

int RunPlaylistCopy(const PlaylistCopyOptions& options, std::FILE* out, std::FILE* err) {
    if (const std::string problem = PlaylistNameProblem(options.Name); !problem.empty()) {
        PrintError(err, "NAME " + options.Name + ": " + problem);
        return ExitNotStarted;
    }
    const std::string from = AbsoluteFromHere(options.From);
    const std::string to = AbsoluteFromHere(options.To);
    if (from.empty() || KindAt(from) != EntryKind::Folder) {
        PrintError(err, "no such folder: " + options.From);
        return ExitNotStarted;
    }
    if (to.empty()) {
        PrintError(err, "TO needs a folder");
        return ExitNotStarted;
    }
    std::error_code sameError;
    if (std::filesystem::equivalent(from, to, sameError)) {
        PrintError(err, from + " and " + to + " are the same folder; nothing was copied");
        return ExitNotStarted;
    }
    // Without one to copy, the command would only move the playlists of
    // the name in TO to the trash: a typing slip in NAME must not do that.
    if (NumberedPlaylistsIn(from, options.Name).empty()) {
        PrintError(err, from + " holds no numbered playlist of " + options.Name + " (" +
                            options.Name + "1.m3u, " + options.Name +
                            "01.m3u, ...); nothing was copied");
        return ExitNotStarted;
    }

    PlaylistBuilder playlist;
    playlist.Folder(from);
    playlist.Prefix(options.Name);
    playlist.TrashOldPlaylists(true);
    OldPlaylists old(to, options.Name);
    // Raised once the old playlists of TO are gone, before the first copy.
    playlist.WorkStatus = [&](std::int64_t, std::int64_t, const std::string&) { old.LookAgain(); };

    OutputStream output(out);
    int status = ExitClean;
    std::optional<std::vector<std::string>> copied;
    try {
        copied = playlist.CopyPlaylists(to);
    } catch (const Failure& failure) {
        PrintError(err, failure.Record().Description);
        status = ExitErrors;
    }
    for (const std::string& path : old.Stayed()) {
        PrintError(err, path + ": could not be moved to the trash");
        status = ExitErrors;
    }
    // After a failure, what was copied before it is on disk but not known here.
    std::string summary;
    if (copied) {
        for (const std::string& name : *copied) {
            output.Write(Printable(WithSeparator(to) + name) + "\n");
        }
        summary = Count(static_cast<std::int64_t>(copied->size()), "playlist", "playlists") +
                  " copied to " + Printable(to);
    }
    if (old.Trashed() > 0) {
        summary += (summary.empty() ? "" : "; ") +
                   Count(old.Trashed(), "old playlist", "old playlists") + " moved to the trash";
    }
    if (!summary.empty()) output.Write(summary + "\n");
    return FinishOutput(output, status, err);
}

}  // namespace korvalin
