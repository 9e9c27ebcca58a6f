#pragma once

#include <cstdio>

#include "cli/output_stream.h"

// The exit statuses every command of the command line shares.
namespace korvalin {

inline constexpr int ExitClean = 0;       // done, without an error
inline constexpr int ExitErrors = 1;      // done with errors, or output that could not be written
inline constexpr int ExitNotStarted = 2;  // usage error or refusal: nothing was touched
// A run stopped by a signal exits with 128 plus its number (see signals.h):
// 130 for Ctrl-C, 143 for SIGTERM.

// Ends a command's output: when part of it could not be written, says so on
// `err` and turns a clean status into ExitErrors; nothing is said when nothing
// was started.
int FinishOutput(OutputStream& output, int status, std::FILE* err = stderr);

}  // namespace korvalin
