#pragma once

#include "runlog/run_log.h"
#include "tagging/run_guard.h"
#include "tagging/run_observer.h"

namespace korvalin {

// Where a run's (or an undo's) failures go: to the log and the front end, or
// in a dry run, which writes no log, to the front end alone.
RunGuard::Sink FailureSink(RunLog& log, RunObserver& observer, bool dryRun);

}  // namespace korvalin
