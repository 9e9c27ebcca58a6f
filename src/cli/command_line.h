#pragma once

namespace korvalin {

// The command-line front: `korvalin tag FOLDER [options]`, `--help`, `--version`.
// Returns the process's exit status.
int RunCommandLine(int argc, char** argv, const char* version);

}  // namespace korvalin
