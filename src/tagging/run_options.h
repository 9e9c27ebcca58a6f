#pragma once

#include <string>

namespace korvalin {

enum class TagVersion { None, Id3v1, Id3v2 };

// The run's inputs, taken once when it starts.
struct RunOptions {
    std::string StartFolder;
    bool Recursive = true;
    bool AlbumFromFolder = true;
    bool PlaylistPerTopFolder = true;
    korvalin::TagVersion TagVersion = TagVersion::Id3v1;
    // Touch nothing and write no log; report what would change instead.
    bool DryRun = false;
    // Where the run log goes; empty means the program's own log (LogFilePath).
    std::string LogPath;
    // Where the journals of crash-safe writes go; empty means the program's
    // own folder for them (JournalFolderPath).
    std::string JournalFolder;
    // Where the record that undoes the run goes; empty means beside the log
    // (UndoFolderBeside).
    std::string UndoFolder;
};

}  // namespace korvalin
