#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "platform/file_access.h"

// A playlist file as bytes and as lines, for rewriting one without losing what
// the playlist builder's Load passes over: comment lines and the extended-M3U
// information about entries.
namespace korvalin {

// The most a playlist file may hold to be read: 100,000 entries of 300
// characters take a tenth of it, and a file larger than this (a disk image,
// a recording named .m3u by mistake) is not read into memory.
inline constexpr std::uint64_t MaxPlaylistBytes = 64 * 1024 * 1024;

// The bytes of the playlist `file`, which the user knows as `path`. Raises a
// Failure under `source` when it holds more than MaxPlaylistBytes.
std::string ReadPlaylistBytes(const FileHandle& file, const std::string& path,
                              const std::string& source);

// The lines of playlist text: a CR or an LF ends a line, and the byte after it
// belongs to the same line break when it is also a CR or an LF; the end of the
// text ends the last line.
std::vector<std::string> SplitPlaylistLines(std::string_view bytes);

// Every line of the playlist file at `path`, comment lines included, split
// the way PlaylistBuilder::Load splits them. Only a regular file is read (a
// link at the end of the path is followed to one), never waited on, and only
// up to MaxPlaylistBytes; anything else at `path` (a folder, a FIFO, a socket,
// a device) raises a Failure under `source` that says what it is, as does a
// file that cannot be read.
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
