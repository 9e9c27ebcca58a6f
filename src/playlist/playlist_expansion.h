#pragma once

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Replacing the entries of a playlist that name folders or other playlists
// by the files they hold.
namespace korvalin {

// File types as typed ("mp3, .OGG"), as the playlist builder takes them
// ("mp3,OGG"): each trimmed and without a leading dot, blank ones left out.
std::string CleanTypes(const std::string& types);

// An entry that was replaced, and by how many files.
struct ExpandedEntry {
    std::string Entry;
    std::size_t Files = 0;
};

// A playlist's text after its expansion.
struct PlaylistExpansion {
    std::string Text;                     // every line ending in CR LF
    std::vector<ExpandedEntry> Expanded;  // in playlist order; none: nothing to replace
    std::int64_t Entries = 0;             // the entries the text holds
};

// The playlist `lines`, which lies in `folder`, with each entry that names a
// folder replaced by the files of `types` (see CleanTypes) directly in it, in
// name order, and each entry that names an M3U playlist (.m3u) by its entries
// of those types, taken from its folder. The new entries are absolute paths.
// Other entries, URLs among them, and comment lines stay; an #EXTINF line
// goes with an entry that is replaced. Raises a Failure when a playlist named
// cannot be read.
PlaylistExpansion ExpandPlaylistLines(const std::vector<std::string>& lines,
                                      const std::string& folder, const std::string& types);

}  // namespace korvalin
