#pragma once

#include <cstdint>
#include <string>
#include <string_view>

#include "platform/os_handle.h"

// Whole-file operations, as the run log needs them. Each opens its files, works and closes
// them before it returns; a failure raises a Failure with the given source.
namespace korvalin {

// The log at `path` opened for appending without blocking (a pipe in its
// place cannot hang the run), created when missing (its folder is not).
// Raises a Failure with `source` also when it is not a regular file: a
// device or a pipe (a link to /dev/null, a console) would lose the entries
// while the run reports them as logged. On Windows the handle may also read,
// which a lock on it needs.
OsHandle OpenLogForAppending(const std::string& path, const std::string& source);

// Raises the Failure that OpenLogForAppending raises for the folder of the
// log at `path`, without making anything (POSIX systems).
void CheckLogFolder(const std::string& path, const std::string& source);

// Appends the bytes at the end of the log, opened as OpenLogForAppending does.
void AppendBytes(const std::string& path, std::string_view bytes, const std::string& source);

// The whole content of the file.
std::string ReadAllBytes(const std::string& path, const std::string& source);

// The last `count` bytes of the file when it is longer than that; otherwise
// nothing is read and the result is empty.
std::string ReadTailBeyond(const std::string& path, std::uint64_t count, const std::string& source);

// Creates the file or empties it, then writes the bytes.
void ReplaceBytes(const std::string& path, std::string_view bytes, const std::string& source);

}  // namespace korvalin
