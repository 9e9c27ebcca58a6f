#pragma once

#include <string>

#include "tagging/undo_last_run.h"

namespace korvalin {

// The undo's summary line: "Undid the run of <when> on FOLDER: 12 files
// restored, ...; log: PATH", its dry run's "Would undo ...", or that there is
// nothing to undo on `folder`.
std::string UndoSummaryText(const UndoSummary& summary, const std::string& folder, bool dryRun);

// The same as one JSON object on one line. Its keys are always the same, so
// that a script need not ask first whether a record was found; "log" is there
// only when the undo wrote one.
std::string UndoSummaryJson(const UndoSummary& summary, const std::string& folder, bool dryRun);

}  // namespace korvalin
