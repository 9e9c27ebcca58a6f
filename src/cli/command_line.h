#pragma once

#include <string>

namespace korvalin {

// The command-line front: `korvalin tag FOLDER [options]`, `--help`, `--version`.
// Returns the process's exit status.
int RunCommandLine(int argc, char** argv, const char* version);

// For `korvalin` alone where no window can be shown: says why and how to tag
// from the terminal instead, on stderr, and returns the usage error status.
int ExplainWithoutWindow(const std::string& reason, const char* version);

}  // namespace korvalin
