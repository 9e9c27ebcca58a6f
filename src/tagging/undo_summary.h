#pragma once

#include <cstdint>
#include <string>

namespace korvalin {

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

}  // namespace korvalin
