#pragma once

#include <string>

namespace korvalin {

// Full path of the running executable (from /proc/self/exe; on Windows from
// GetModuleFileNameW).
std::string ExecutablePath();

// The folder that holds the running executable, without a trailing separator.
std::string ExecutableFolder();

// The executable's file name without its extension: "korvalin".
std::string ExecutableBaseName();

// A file beside the executable named after it: BesideExecutable(".log").
// No front calls it yet.
std::string BesideExecutable(const std::string& extension);

}  // namespace korvalin
