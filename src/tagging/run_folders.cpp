/*
 * Fills each empty path with its default.
 */
#include "tagging/run_folders.h"

#include "platform/app_files.h"

namespace korvalin {

RunFolders ResolveRunFolders(RunFolders chosen) {
    if (chosen.LogPath.empty()) chosen.LogPath = LogFilePath();
    if (chosen.JournalFolder.empty()) chosen.JournalFolder = JournalFolderPath();
    // Needs LogPath settled first, as the undo folder is derived from it.
    if (chosen.UndoFolder.empty()) chosen.UndoFolder = UndoFolderBeside(chosen.LogPath);
    return chosen;
}

}  // namespace korvalin
