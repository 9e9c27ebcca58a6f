#pragma once

#include <string>

namespace korvalin {

// Where a run or an undo keeps what it writes besides the user's files.
struct RunFolders {
    // The log its block goes to.
    std::string LogPath;
    // The journals that make changes to files crash-safe.
    std::string JournalFolder;
    // The records that undo the last run on each start folder.
    std::string UndoFolder;
};

// The folders the user chose (empty: not chosen), each one not chosen
// replaced by the program's own: the log LogFilePath, the journals
// JournalFolderPath, the undo records beside the log (UndoFolderBeside).
// Asking makes nothing.
RunFolders ResolveRunFolders(RunFolders chosen);

}  // namespace korvalin
