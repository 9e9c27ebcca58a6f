#pragma once

#include <cstdio>
#include <string>

#include "cli/output_stream.h"
#include "tagging/run_options.h"
#include "tagging/run_tagging.h"

namespace korvalin {

// Exit statuses of `korvalin tag`.
inline constexpr int ExitClean = 0;       // the run logged no error entry
inline constexpr int ExitErrors = 1;      // an error entry, or output that could not be written
inline constexpr int ExitNotStarted = 2;  // usage error, bad folder, log not writable
// A run stopped by a signal exits with 128 plus its number (see signals.h):
// 130 for Ctrl-C, 143 for SIGTERM.

// How the command reports.
struct TagCommandOutput {
    bool Quiet = false;  // no progress line, no summary, no error entries on stderr
    bool Json = false;   // the dry run's report and the summary as JSON lines
};

// Ends the command's output: when part of it could not be written, says so on
// `err` and turns a clean status into ExitErrors; nothing is said when nothing
// was started.
int FinishOutput(OutputStream& output, int status, std::FILE* err = stderr);

// The summary line: "12 files listed, 10 MP3 files taken up, 9 written, ...".
std::string SummaryText(const RunSummary& summary, bool dryRun);
// The summary as one JSON object on one line.
std::string SummaryJson(const RunSummary& summary, bool dryRun);

// Runs the tagging run for the command line and prints its summary. Ctrl-C
// and SIGTERM stop the run before its next file while it is at work.
int RunTagCommand(const RunOptions& options, const TagCommandOutput& output,
                  std::FILE* out = stdout, std::FILE* err = stderr);
int RunTagCommand(const RunOptions& options, bool quiet, std::FILE* out = stdout,
                  std::FILE* err = stderr);

}  // namespace korvalin
