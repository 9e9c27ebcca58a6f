#pragma once

#include <string>
#include <system_error>

namespace korvalin {

// The process's current folder as the program keeps paths: its bytes on
// POSIX, UTF-8 on Windows. Empty, with `error` set, when it cannot be found
// (it was removed, or a folder above it cannot be read).
std::string CurrentFolder(std::error_code& error);

}  // namespace korvalin
