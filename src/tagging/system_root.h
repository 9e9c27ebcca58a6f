#pragma once

#include <string_view>

namespace korvalin {

// Whether `path` (absolute, normalised by its text) is the root that holds the
// whole system, which no run may start from: "/" on POSIX; on Windows the
// root of the drive Windows lives on ("C:\"). Other drive roots (a music
// drive, a memory card) and network shares are ordinary folders there.
bool IsSystemRoot(std::string_view path);

}  // namespace korvalin
