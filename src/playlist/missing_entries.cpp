/*
 * Finds the entries of a playlist whose file is gone and rewrites the playlist without them, in
 * two separate calls. FindMissingEntries loads the entries, lets the builder drop some, and works
 * out which went. RemoveMissingEntries takes that result, reads the file afresh, and rewrites it
 * only if its entries still equal the ones found.
 */
#include "playlist/missing_entries.h"

#include "base/error.h"
#include "base/path_functions.h"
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

}  // namespace

KeptEntries KeepEntries(const std::vector<std::string>& lines,
                        const std::vector<std::string>& kept) {
    KeptEntries result;
    std::size_t next = 0;
    // Repeated entries are told apart by order alone. With entries a, b, a and kept a, a, the
    // first a moves next to 1, b differs from kept[1] and is removed, and the second a matches.
    result.Text = RewritePlaylist(lines, [&](const std::string& entry) -> std::vector<std::string> {
        if (next < kept.size() && kept[next] == entry) {
            ++next;
            return {entry};
        }
        result.Removed.push_back(entry);
        return {};
    });
    return result;
}

MissingEntries FindMissingEntries(const std::string& path) {
    PlaylistBuilder playlist;
    // Relative entries lead from the folder the playlist lies in.
    playlist.Folder(SplitFolderAndName(path).Folder);
    playlist.Load(path, false);
    MissingEntries found;
    found.Entries = playlist.Entries();
    const bool dropped = playlist.DropMissing();
    found.Kept = playlist.Entries();
    if (dropped) found.Removed = KeepEntries(found.Entries, found.Kept).Removed;
    return found;
}

void RemoveMissingEntries(const std::string& path, const MissingEntries& found) {
    // Read again with its comment lines, which the rewrite keeps.
    const std::vector<std::string> lines = ReadPlaylistLines(path, Source);
    if (EntryLines(lines) != found.Entries) {
        throw Failure(errors::CannotPerformOperation, Source,
                      path + " changed while it was checked; it is left as it is.");
    }
    ReplaceFileContent(path, KeepEntries(lines, found.Kept).Text);
}

}  // namespace korvalin
