#pragma once

#include <sys/stat.h>

#include <cstdint>
#include <string>
#include <string_view>

// Replacing the start of a file without ever leaving it half written: the new
// file is written completely beside the original under a hidden temporary
// name, flushed, and renamed over it. An interruption leaves the original as it
// was plus a temporary file that RemoveLeftoverCopies takes away later.
namespace korvalin::id3v2 {

// Makes the file at `path` hold `head` followed by the bytes of `source` from
// offset `keepFrom` to its end. `source` is open on that file and `original`
// is its fstat; the new file gets its permission bits and, where allowed, its
// owner. A link is followed: the file it names is replaced. Raises a Failure
// (with `failureSource`) and leaves the file untouched when anything fails.
void ReplaceFileStart(const std::string& failureSource, const std::string& path, int source,
                      const struct stat& original, std::string_view head, std::uint64_t keepFrom);

// Whether `name` is one of the temporary names that ReplaceFileStart uses.
bool IsLeftoverCopyName(std::string_view name);

// Removes the temporary files that an interrupted ReplaceFileStart left in
// `folder`: regular files with such names only. Failures are ignored.
void RemoveLeftoverCopies(const std::string& folder);

}  // namespace korvalin::id3v2
