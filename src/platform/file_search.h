#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include "base/error.h"
#include "platform/tree_listing.h"

namespace korvalin {

// Whether the path names an existing entry of any kind (links followed). A
// trailing "/" is dropped first unless the path is the root "/", which exists.
// "*" and "?" in the last component match like wildcards against the names in
// its folder ("." and ".." excepted, hidden names included); the other
// characters of the path are taken literally. False for every failure.
bool PathExists(const std::string& path);

// Appends to `files` the full paths of the entries of `folder` (and of its
// subfolders when `recursive`), advancing `count` for each: each path goes to
// position `count` of `files`. A folder's own entries come first, in listing
// order, then everything below each of its subfolders in the order found.
//
// Folders are taken only when `includeFolders` is true; files are then taken
// when their names match `pattern` (none when it is empty). With
// `includeFolders` false, files are taken when `masks` is empty or their names
// match one of its comma-separated masks. The pattern and the masks use the
// syntax of MatchesPattern; an invalid one raises a Failure before anything
// is listed.
//
// Hidden entries (names beginning with "."; on Windows, the hidden attribute)
// and entries that are neither regular files nor folders (FIFOs, sockets,
// devices, dangling links; on Windows, system entries) are never listed, and no entry is ever
// opened. A link to a file is listed as a file; a link to a folder is never walked, so each real
// folder is listed once, under its real path. `folder` is taken as spelled, blanks included. Names
// that are not valid UTF-8 come back byte for byte.
//
// A `folder` that is not a folder (a file) adds nothing. A folder that cannot
// be listed (no permission, gone) is reported to onUnlisted and the search
// goes on with the others; without a handler, the first such failure is
// raised after the search has ended, with everything found kept in `files`
// and `count`.
void SearchFiles(std::vector<std::string>& files, std::int64_t& count, const std::string& folder,
                 bool recursive, bool includeFolders, const std::string& pattern,
                 const std::string& masks, const UnlistedFolderHandler& onUnlisted = {});

}  // namespace korvalin
