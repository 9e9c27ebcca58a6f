#pragma once

#include <cstdio>
#include <string>

#include "cli/exit_status.h"
#include "cli/output_stream.h"
#include "tagging/run_options.h"
#include "tagging/run_tagging.h"

namespace korvalin {

// `korvalin tag` exits with ExitClean when the run logged no error entry,
// ExitErrors when it logged one (or its output could not be written), and
// ExitNotStarted for a usage error, a bad folder or a log it cannot write.

// How the command reports.
struct TagCommandOutput {
    bool Quiet = false;  // no progress line, no summary, no error entries on stderr
    bool Json = false;   // the dry run's report and the summary as JSON lines
};

// The summary line: "12 files listed, 10 MP3 files taken up, 9 written, ...",
// naming the size of the undo record when it exceeds 100 MB.
std::string SummaryText(const RunSummary& summary, bool dryRun);
// The summary as one JSON object on one line ("undo_record_bytes" when the
// record exceeds 100 MB).
std::string SummaryJson(const RunSummary& summary, bool dryRun);

// Runs the tagging run for the command line and prints its summary. Ctrl-C
// and SIGTERM stop the run before its next file while it is at work.
int RunTagCommand(const RunOptions& options, const TagCommandOutput& output,
                  std::FILE* out = stdout, std::FILE* err = stderr);
int RunTagCommand(const RunOptions& options, bool quiet, std::FILE* out = stdout,
                  std::FILE* err = stderr);

}  // namespace korvalin
