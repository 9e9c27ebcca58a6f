#pragma once

#include "tagging/run_observer.h"
#include "tagging/undo_options.h"
#include "tagging/undo_summary.h"

namespace korvalin {

// Puts every file and playlist that the last run on options.StartFolder
// changed back as it was before that run, leaving alone (with one error entry
// each) those changed since by something else. Takes the same locks as a run.
// Raises a Failure, having touched nothing, when it cannot start (no such
// folder, locks or log refused); every later failure becomes a log entry.
UndoSummary UndoLastRun(const UndoOptions& options, RunObserver& observer);

}  // namespace korvalin
