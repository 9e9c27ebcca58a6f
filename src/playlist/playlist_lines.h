#pragma once

#include <functional>
#include <string>
#include <string_view>
#include <vector>

// A playlist file as lines, for rewriting one without losing what the
// playlist builder's Load passes over: comment lines and the extended-M3U
// information about entries.
namespace korvalin {

// Every line of the playlist file at `path`, comment lines included, split
// the way PlaylistBuilder::Load splits them (any mix of CR and LF ends a
// line). Raises a Failure under `source` when the file cannot be read.
std::vector<std::string> ReadPlaylistLines(const std::string& path, const std::string& source);

// Whether PlaylistBuilder::Load takes the line for a comment rather than an
// entry: its first character after leading blanks is "#".
bool IsPlaylistComment(std::string_view line);

// What an entry line becomes: nothing (dropped), itself, or other entries.
using EntryReplacer = std::function<std::vector<std::string>(const std::string& entry)>;

// The playlist text made of `lines`, each entry replaced by what `replace`
// gives for it, every line ending in CR LF. Comment lines stay, except an
// "#EXTINF" line, which describes the entry that follows it: it goes with
// that entry unless the entry stays itself.
std::string RewritePlaylist(const std::vector<std::string>& lines, const EntryReplacer& replace);

}  // namespace korvalin
