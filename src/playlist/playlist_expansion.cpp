/*
 * Expands a playlist by passing RewritePlaylist a callback that resolves each entry and asks
 * Contents for its files. The callback counts entries as it goes, while RewritePlaylist builds the
 * text. Expansion goes one level deep: what a folder or playlist yields is not expanded again.
 */
#include "playlist/playlist_expansion.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "base/path_functions.h"
#include "base/text.h"
#include "platform/file_access.h"
#include "playlist/playlist_builder.h"
#include "playlist/playlist_entry.h"
#include "playlist/playlist_lines.h"

namespace korvalin {

namespace {

// What an entry that leads to `path` holds, when it names a folder or an M3U
// playlist; nothing otherwise.
std::optional<std::vector<std::string>> Contents(const std::string& path,
                                                 const std::string& types) {
    const EntryKind kind = KindAt(path);
    const bool folder = kind == EntryKind::Folder;
    const bool playlist = kind == EntryKind::File && SplitPath(path, PathExtension) == "m3u";
    // No value and an empty list differ: the first keeps the entry as it is, the second, from a
    // folder without matching files, drops it.
    if (!folder && !playlist) return std::nullopt;
    PlaylistBuilder one;
    one.Add(path);
    one.ExpandEntries(types);
    std::vector<std::string> files = one.Entries();
    // A folder lists its files in no particular order; a playlist keeps its own.
    if (folder) std::sort(files.begin(), files.end());
    return files;
}

}  // namespace

// Fields left empty add no comma: "mp3, .OGG,," gives "mp3,OGG".
std::string CleanTypes(const std::string& types) {
    std::string clean;
    for (const std::string& field : SplitText(types, ",", true)) {
        std::string type = Trim(field);
        if (type.starts_with('.')) type.erase(0, 1);
        if (type.empty()) continue;
        if (!clean.empty()) clean += ',';
        clean += type;
    }
    return clean;
}

PlaylistExpansion ExpandPlaylistLines(const std::vector<std::string>& lines,
                                      const std::string& folder, const std::string& types) {
    PlaylistExpansion expansion;
    expansion.Text = RewritePlaylist(lines, [&](const std::string& entry) {
        std::optional<std::vector<std::string>> files;
        // The resolved path serves only the lookup; an entry that stays is returned as spelled,
        // which is how RewritePlaylist knows to keep its #EXTINF line.
        if (!IsUrlEntry(entry)) files = Contents(ResolvePlaylistEntry(entry, folder), types);
        if (!files) {
            ++expansion.Entries;
            return std::vector<std::string>{entry};
        }
        expansion.Expanded.push_back({entry, files->size()});
        // The size is read before the list is moved out below. One URL and a folder of three files
        // make 4 entries.
        expansion.Entries += static_cast<std::int64_t>(files->size());
        return std::move(*files);
    });
    return expansion;
}

}  // namespace korvalin
