#pragma once

#include <cstdio>

#include "cli/command_support.h"
#include "tagging/undo_last_run.h"

namespace CLI {
class App;
}

namespace korvalin {

// How `korvalin undo` reports.
struct UndoCommandOutput {
    bool Quiet = false;  // no progress line, no summary, no error entries on stderr
    bool Json = false;   // the dry run's report and the summary as JSON lines
};

// Adds `korvalin undo FOLDER [options]` to `app`; when it is chosen, parsing
// leaves its work in `action`.
void AddUndoCommand(CLI::App& app, CommandAction& action);

// Undoes the last run on options.StartFolder and prints the summary. Exits
// as `korvalin tag` does: ExitClean, ExitErrors when the undo logged an error
// entry (a file left alone or not put back), ExitNotStarted when it could not
// start, and the signal's status after Ctrl-C or SIGTERM.
int RunUndoCommand(const UndoOptions& options, const UndoCommandOutput& report,
                   std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace korvalin
