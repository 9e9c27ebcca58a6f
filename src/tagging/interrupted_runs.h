#pragma once

#include <set>
#include <string>

#include "platform/file_access.h"
#include "runlog/run_log.h"
#include "tagging/run_guard.h"

namespace korvalin {

// Undoes what runs over these files left unfinished when they were killed or
// lost their power, before anything else is read: each file is then as it
// was before that run. Each file restored is a line of the log, each one
// that could not be an error entry. Returns the files whose change could not
// be undone and stays recorded: nothing may write them until a later run has
// undone it.
std::set<FileIdentity> RecoverInterruptedRuns(const std::string& journalFolder,
                                              const std::string& startReal, RunLog& log,
                                              RunGuard& guard);

}  // namespace korvalin
