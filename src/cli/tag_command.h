#pragma once

#include <cstdio>
#include <string>

#include "tagging/run_options.h"

namespace korvalin {

// Exit statuses of `korvalin tag`.
inline constexpr int ExitClean = 0;       // the run logged no error entry
inline constexpr int ExitErrors = 1;      // the run logged at least one
inline constexpr int ExitNotStarted = 2;  // usage error, bad folder, log not writable

// Runs the tagging run for the command line and prints its summary.
int RunTagCommand(const RunOptions& options, bool quiet, std::FILE* out = stdout,
                  std::FILE* err = stderr);

}  // namespace korvalin
