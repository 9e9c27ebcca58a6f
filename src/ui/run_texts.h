#pragma once

#include <QString>
#include <cstdint>

#include "tagging/run_tagging.h"

namespace korvalin {

// 1234567 as "1,234,567", whatever the user's locale, as the command line
// shows counts.
QString GroupedCount(std::int64_t number);

// The status line while files are worked on: "Working... 1,234 of 20,000"
// for the place `current` in a list whose last index is `last`, then the
// name of the file at that place, when there is one.
QString ProgressText(std::int64_t current, std::int64_t last, const QString& file = {});

// The status line once a run has ended: "Done: 20,000 files, 1,850 written,
// 2 errors", or "Stopped: ..." for a run stopped before its end.
QString SummaryText(const RunSummary& summary);

}  // namespace korvalin
