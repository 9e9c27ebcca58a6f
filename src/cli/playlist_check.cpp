#include "cli/playlist_check.h"

#include "base/error.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "cli/command_support.h"
#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "cli/printable.h"
#include "platform/replace_file.h"
#include "playlist/playlist_builder.h"
#include "playlist/playlist_lines.h"

namespace korvalin {

namespace {

constexpr const char* Source = "playlist check";

std::vector<std::string> EntryLines(const std::vector<std::string>& lines) {
    std::vector<std::string> entries;
    for (const std::string& line : lines) {
        if (!IsPlaylistComment(line)) entries.push_back(line);
    }
    return entries;
}

// Checks one playlist; raises a Failure when it cannot be read or written.
void CheckPlaylist(const std::string& path, bool dryRun, OutputStream& output) {
    PlaylistBuilder playlist;
    // Relative entries lead from the folder the playlist lies in.
    playlist.Folder(SplitFolderAndName(path).Folder);
    playlist.Load(path, false);
    const std::vector<std::string> before = playlist.Entries();
    const std::string name = Printable(path);
    if (!playlist.DropMissing()) {
        output.Write(name + ": " +
                     Count(static_cast<std::int64_t>(before.size()), "entry", "entries") +
                     ", none removed\n");
        return;
    }
    const std::vector<std::string>& kept = playlist.Entries();

    // DropMissing keeps the order, so the entries that stay are met in turn.
    std::vector<std::string> removed;
    std::size_t next = 0;
    const EntryReplacer keepOrDrop = [&](const std::string& entry) -> std::vector<std::string> {
        if (next < kept.size() && kept[next] == entry) {
            ++next;
            return {entry};
        }
        removed.push_back(entry);
        return {};
    };
    if (dryRun) {
        for (const std::string& entry : before) keepOrDrop(entry);
    } else {
        // Read again with its comment lines, which the rewrite keeps.
        const std::vector<std::string> lines = ReadPlaylistLines(path, Source);
        if (EntryLines(lines) != before) {
            throw Failure(errors::CannotPerformOperation, Source,
                          path + " changed while it was checked; it is left as it is.");
        }
        const std::string text = RewritePlaylist(lines, keepOrDrop);
        ReplaceFileContent(path, text);
    }

    const std::string verb = dryRun ? ": would remove " : ": removed ";
    for (const std::string& entry : removed) {
        output.Write(name + verb + (Trim(entry).empty() ? "a blank line" : Printable(entry)) +
                     "\n");
    }
    output.Write(name + ": " + std::to_string(removed.size()) + " of " +
                 Count(static_cast<std::int64_t>(before.size()), "entry", "entries") +
                 (dryRun ? " would be removed\n" : " removed\n"));
}

}  // namespace

int RunPlaylistCheck(const PlaylistCheckOptions& options, std::FILE* out, std::FILE* err) {
    OutputStream output(out);
    int status = ExitClean;
    for (const std::string& file : options.Files) {
        try {
            if (file.empty()) {
                throw Failure(errors::PathNotFound, Source, "An empty name names no playlist.");
            }
            CheckPlaylist(AbsoluteFromHere(file), options.DryRun, output);
        } catch (const Failure& failure) {
            PrintError(err, failure.Record().Description);
            status = ExitErrors;
        }
    }
    return FinishOutput(output, status, err);
}

}  // namespace korvalin
