#pragma once

#include <string>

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

}  // namespace korvalin
