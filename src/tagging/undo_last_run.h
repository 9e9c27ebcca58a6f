#pragma once

#include <cstdint>
#include <string>

#include "tagging/run_observer.h"

namespace korvalin {

// The inputs of an undo, taken once when it starts.
struct UndoOptions {
    // The folder a run was started on: its last run that changed anything is undone.
    std::string StartFolder;
    // Touch nothing and write no log; report what would be restored instead
    // (RunObserver::WouldRestore) and what would be left alone
    // (RunObserver::DryRunFailure).
    bool DryRun = false;
    // Where the log goes; empty means the program's own log (LogFilePath).
    std::string LogPath;
    // Where the undo records are kept; empty means the program's own folder
    // for them (UndoFolderPath).
    std::string UndoFolder;
    // Where the journals of crash-safe writes go; empty means JournalFolderPath.
    std::string JournalFolder;
};

// What an undo did, for the front ends' summaries.
struct UndoSummary {
    // False when no run on that folder left anything to undo: nothing was done.
    bool RecordFound = false;
    // When the undone run started, as the log writes times.
    std::string RunStarted;
    std::int64_t FilesRestored = 0;   // bytes and mode as before that run (or would be)
    std::int64_t FilesAsBefore = 0;   // already as before that run: nothing to do
    std::int64_t FilesLeftAlone = 0;  // changed since by something else: reported, untouched
    std::int64_t PlaylistsRestored = 0;
    std::int64_t ErrorEntries = 0;  // every file left alone or not restored is one entry
    std::string LogPath;
};

// Puts every file and playlist that the last run on options.StartFolder
// changed back as it was before that run, leaving alone (with one error entry
// each) those changed since by something else. Takes the same locks as a run.
// Raises a Failure, having touched nothing, when it cannot start (no such
// folder, locks or log refused); every later failure becomes a log entry.
UndoSummary UndoLastRun(const UndoOptions& options, RunObserver& observer);

}  // namespace korvalin
