#pragma once

#include "tagging/run_observer.h"
#include "tagging/run_options.h"
#include "tagging/run_summary.h"
#include "tagging/tag_object.h"

namespace korvalin {

// Tags every MP3 file under options.StartFolder from its name and folder.
// Raises a Failure, having touched nothing, when the run cannot start (no such
// folder, log cannot be opened); every later failure becomes a log entry.
RunSummary RunTagging(const RunOptions& options, RunObserver& observer, TagObject* id3v2Tag);

}  // namespace korvalin
