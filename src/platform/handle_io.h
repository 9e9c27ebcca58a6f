#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "base/error.h"
#include "platform/os_handle.h"

// Reading and writing through an open handle (a descriptor on POSIX systems,
// a HANDLE on Windows) the same way on both, for the files of this layer
// that hold no system calls of their own.
namespace korvalin {

// Writes every byte at the handle's file position (at the end for a handle
// opened for appending), again after each interruption; false when a write
// fails (LastSystemError tells why; "no space" when one writes nothing).
bool WriteAll(OsHandle::Native handle, std::string_view bytes);

// The same at `offset`. POSIX systems leave the file position where it was;
// on Windows it ends after the last byte written.
bool WriteAllAt(OsHandle::Native handle, std::uint64_t offset, std::string_view bytes);

// Reads up to `size` bytes at `offset`: the count read, 0 at the end of the
// file, negative when the read fails.
std::int64_t ReadAt(OsHandle::Native handle, std::uint64_t offset, char* into, std::size_t size);

// Cuts or lengthens the file to `size` bytes.
bool TruncateTo(OsHandle::Native handle, std::uint64_t size);

// Makes the file's content and length durable.
bool SyncData(OsHandle::Native handle);

// Closes the handle now: false when closing reports a failure (some file
// systems, NFS among them, report there what they could not write).
bool CloseChecked(OsHandle& handle);

// How many files the process may hold open at once (RLIMIT_NOFILE); nothing
// when there is no such limit (on Windows the handles are bound only by
// memory).
std::optional<std::uint64_t> OpenHandleLimit();

// Lets the process open as many files as the system allows it (the soft limit
// raised to the hard one), for a collection of many small folders; left as it
// is where that is refused.
void RaiseOpenHandleLimit();

// The error of the last call that failed: errno, or GetLastError on Windows.
int LastSystemError();

// The Failure for `error` (from LastSystemError) of an operation on `path`.
Failure SystemFailure(const std::string& source, const std::string& what, const std::string& path,
                      int error);

}  // namespace korvalin
