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

// Appends to Files the full paths of the entries of Folder (and of its
// subfolders when Recursive), advancing Count for each: each path goes to
// position Count of Files. A folder's own entries come first, in listing
// order, then everything below each of its subfolders in the order found.
//
// Folders are taken only when IncludeFolders is true; files are then taken
// when their names match Pattern (none when Pattern is empty). With
// IncludeFolders false, files are taken when Masks is empty or their names
// match one of its comma-separated masks. Pattern and masks use the syntax of
// MatchesPattern; an invalid one raises a Failure before anything is listed.
//
// Hidden entries (names beginning with ".") and entries that are neither
// regular files nor folders (FIFOs, sockets, devices, dangling links) are never
// listed, and no entry is ever opened. A link to a file is listed as a file;
// a link to a folder is never walked, so each real folder is listed once,
// under its real path. Folder is taken as spelled, blanks included.
// Names that are not valid UTF-8 come back byte for byte.
//
// A Folder that is not a folder (a file) adds nothing. A folder that cannot be
// listed (no permission, gone) is reported to onUnlisted and the search goes
// on with the others; without a handler, the first such failure is raised
// after the search has ended, with everything found kept in Files and Count.
void SearchFiles(std::vector<std::string>& Files, std::int64_t& Count, const std::string& Folder,
                 bool Recursive, bool IncludeFolders, const std::string& Pattern,
                 const std::string& Masks, const UnlistedFolderHandler& onUnlisted = {});

}  // namespace korvalin
