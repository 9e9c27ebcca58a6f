#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

#include "platform/error.h"

namespace korvalin {

// Called once for each folder that could not be listed (no permission, gone).
using UnlistedFolderHandler = std::function<void(const std::string& folder, const ErrorRecord& error)>;

// Whether the path names an existing entry. "*" and "?" in its last component
// match like wildcards.
bool PathExists(const std::string& path);

// Appends to Files the full paths of the entries of Folder (and of its
// subfolders when Recursive), advancing Count for each. Hidden entries (names
// beginning with ".") and entries that are neither regular files nor folders
// are never listed; a folder reached twice through links is listed once.
// A folder that cannot be listed is reported to onUnlisted and the search goes
// on; without a handler, the first such failure is raised after the search has
// ended, with everything found kept in Files.
void SearchFiles(std::vector<std::string>& Files, std::int64_t& Count, const std::string& Folder,
                 bool Recursive, bool IncludeFolders, const std::string& Pattern,
                 const std::string& Masks, const UnlistedFolderHandler& onUnlisted = {});

// Whether `name` matches `pattern`: "?" one character, "*" any run, "#" one
// digit, "[list]", "[a-z]" and "[!list]" one character of (or not of) the
// list. Case-sensitive.
bool MatchesPattern(std::string_view name, std::string_view pattern);

}  // namespace korvalin
