#pragma once

#include <cstdio>
#include <string>

#include "cli/output_stream.h"
#include "tagging/run_options.h"

namespace korvalin {

// Exit statuses of `korvalin tag`.
inline constexpr int ExitClean = 0;       // the run logged no error entry
inline constexpr int ExitErrors = 1;      // an error entry, or output that could not be written
inline constexpr int ExitNotStarted = 2;  // usage error, bad folder, log not writable

// Ends the command's output: when part of it could not be written, says so on
// `err` and turns the status into ExitErrors, unless nothing was started.
int FinishOutput(OutputStream& output, int status, std::FILE* err = stderr);

// Runs the tagging run for the command line and prints its summary.
int RunTagCommand(const RunOptions& options, bool quiet, std::FILE* out = stdout,
                  std::FILE* err = stderr);

}  // namespace korvalin
