#pragma once

#include <string>

namespace korvalin::test {

// A symbolic link `link` that leads to `target` (a folder when `folder`),
// where the system lets this process make one: always on POSIX; on Windows
// only with the right to make links (or developer mode), and never under
// Wine 8, which says it made one and makes nothing. False when none was made.
bool MakeLink(const std::string& target, const std::string& link, bool folder = false);

}  // namespace korvalin::test
