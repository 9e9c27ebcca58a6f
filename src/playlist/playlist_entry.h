#pragma once

#include <string>
#include <string_view>

#include "base/path_style.h"

namespace korvalin {

// The path that an entry of a playlist stands for, given the folder that
// holds the playlist. Absolute entries stay as they are; the others are taken
// relative to the playlist's folder (text joined; ".." is not resolved).
// POSIX style: an entry beginning with "/" is absolute.
// Windows style: "C:..." and "\\server..." are absolute; an entry beginning
// with a single "\" is appended to the folder as it is, any other entry after
// a backslash.
// A playlist given without a folder lies in the current folder, and so do its
// relative entries: they are returned unchanged.
std::string ResolvePlaylistEntry(std::string_view entry, std::string_view playlistFolder,
                                 PathStyle style = NativeStyle);

// Whether the entry is a URL such as "http://radio.example/stream" rather
// than a path: a scheme of two or more letters, digits, "+", "-" or ".",
// beginning with a letter, then "://". (One letter would be a drive.)
bool IsUrlEntry(std::string_view entry);

}  // namespace korvalin
