#pragma once

#include <cstdint>
#include <optional>
#include <string>

namespace korvalin {

// What a run did, for the front ends' summaries.
struct RunSummary {
    // Regular files and links to them; a link to a folder, one that leads
    // nowhere and one to a device are no files.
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

// The size of the run's undo record in megabytes (rounded) when it is large
// enough to be worth a word in a summary, being room on the disk the user may
// want to know about: over 100 MB.
inline std::optional<std::uint64_t> LargeUndoRecordMegabytes(const RunSummary& summary) {
    constexpr std::uint64_t Megabyte = 1000 * 1000;
    if (summary.UndoRecordBytes <= 100 * Megabyte) return std::nullopt;
    return (summary.UndoRecordBytes + Megabyte / 2) / Megabyte;
}

}  // namespace korvalin
