#pragma once

#include <string>

#include "durable/undo_record.h"
#include "platform/file_access.h"

namespace korvalin {

// What a changed file is now, next to what a run recorded of it.
enum class FoundState {
    AsBefore,      // as it was before the run: nothing to put back
    AsLeft,        // as the run left it: it can be put back
    ChangedSince,  // changed since by something else: left alone
};

// The state of a file (ModeOnly, Start or End change) open as `file`.
FoundState StateOfFile(const FileChange& change, const FileHandle& file);

// The state of a whole file (a playlist): its status and content, or nothing
// when there is none.
FoundState StateOfWhole(const FileChange& change, const std::optional<FileStatus>& status,
                        const std::string& content);

// The file's first `length` bytes, fewer when it is shorter.
std::string FirstBytes(const FileHandle& file, std::uint64_t length);

}  // namespace korvalin
