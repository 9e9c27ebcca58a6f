#pragma once

#include "runlog/run_log.h"
#include "tagging/run_guard.h"
#include "tagging/run_observer.h"

namespace korvalin {

// Where a run's (or an undo's) failures go: to the log and the front end.
RunGuard::Sink LoggedFailures(RunLog& log, RunObserver& observer);

// Where a dry run's failures go: to the front end alone, as it writes no log.
RunGuard::Sink DryRunFailures(RunObserver& observer);

}  // namespace korvalin
