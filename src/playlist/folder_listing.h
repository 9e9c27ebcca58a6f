#pragma once

#include <string>
#include <vector>

namespace korvalin {

// The paths of the ordinary files directly in `folder` (no folders, no hidden
// or system entries), the folder taken as spelled, in listing order. A folder
// that cannot be listed has none.
std::vector<std::string> FilePathsIn(const std::string& folder);

// Names of the ordinary files directly in `folder`, in listing order. A
// folder that cannot be listed has none.
std::vector<std::string> FileNamesIn(const std::string& folder);

// Whether `path` names an ordinary file: not a folder, not hidden (a name
// beginning with "."), not a system entry. "*" and "?" in the last component
// match like wildcards: then any matching ordinary file will do.
bool OrdinaryFileExists(const std::string& path);

}  // namespace korvalin
