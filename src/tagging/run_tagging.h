#pragma once

#include <cstdint>
#include <string>

#include "tagging/run_observer.h"
#include "tagging/run_options.h"
#include "tagging/tag_object.h"

namespace korvalin {

// What a run did, for the front ends' summaries.
struct RunSummary {
    std::int64_t FilesListed = 0;
    std::int64_t Mp3Files = 0;
    std::int64_t FilesWritten = 0;
    std::int64_t FilesUnchanged = 0;
    std::int64_t ErrorEntries = 0;
    bool Stopped = false;  // the observer asked the run to stop before the end
    std::string LogPath;
    // The size of what the run kept to undo it (UndoLastRun), in bytes.
    std::uint64_t UndoRecordBytes = 0;
};

// Tags every MP3 file under options.StartFolder from its name and folder.
// Raises a Failure, having touched nothing, when the run cannot start (no such
// folder, log cannot be opened); every later failure becomes a log entry.
RunSummary RunTagging(const RunOptions& options, RunObserver& observer, TagObject* id3v2Tag);

}  // namespace korvalin
