#pragma once

#include <string>
#include <string_view>

#include "platform/file_access.h"

namespace korvalin {

// The start folder as an absolute path, normalised by its text (links are
// not resolved, blanks are part of names), so that the paths a run logs and
// writes into playlists name the files from anywhere. An empty folder is
// refused with a Failure.
std::string StartFolderPath(const std::string& folder);

// The start folder at `path`, opened; the root of the whole file system (also
// through a link) and anything that is not a folder are refused.
FolderHandle OpenStartFolder(const std::string& path);

// `path`, which lies below `start`, relative to it.
std::string_view BelowStart(std::string_view path, std::string_view start);

}  // namespace korvalin
