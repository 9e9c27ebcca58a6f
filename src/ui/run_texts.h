#pragma once

#include <QString>
#include <cstdint>

#include "tagging/run_tagging.h"
#include "tagging/undo_last_run.h"

namespace korvalin {

// 1234567 as "1,234,567", whatever the user's locale, as the command line
// shows counts.
QString GroupedCount(std::int64_t number);

// The status line while files are worked on: "Working... 1,234 of 20,000"
// for the place `current` in a list whose last index is `last`, then the
// name of the file at that place, when there is one.
QString ProgressText(std::int64_t current, std::int64_t last, const QString& file = {});

// The status line once a run has ended: "Done: 20,000 files, 1,850 written,
// 2 errors", or "Stopped: ..." for a run stopped before its end; then "; the
// undo record takes 123 MB" when that record exceeds 100 MB.
QString SummaryText(const RunSummary& summary);

// The status line once an undo has ended: "Undone: 12 files, 2 playlists,
// 1 error" for what it put back and the error entries (each file left alone
// is one), or that there was nothing to undo on the folder.
QString UndoSummaryText(const UndoSummary& summary);

// All that an undo did, for the status line's tooltip: "Undid the run of
// <when>: 12 files restored, 3 already as before, 1 left alone (changed
// since), 2 playlists restored, 1 error entry"; empty when there was nothing
// to undo.
QString UndoDetailsText(const UndoSummary& summary);

}  // namespace korvalin
