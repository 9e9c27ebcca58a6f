#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/file_access.h"

// The program's own record files (journals, undo records) on each system:
// reading and writing them whole, creating, locking, renaming and removing
// them, and the rule for which of them may be trusted at all.
namespace korvalin {

// Writes `bytes` as the whole content of the file and makes it durable.
bool WriteWhole(OsHandle::Native handle, std::string_view bytes);
std::string ReadWhole(OsHandle::Native handle);

// What the calls below do to the record files on each system. They fail the
// way handle_io.h says (LastSystemError tells why).

enum class RecordAccess { Read, ReadWrite };

// The record file `path` opened with `access`, never through a link; an empty
// handle unless it is a regular file of the user's own. On Windows, where
// the folder beside the executable decides who may use it, that is a file
// that is no reparse point (no symbolic link, no junction) and has one name
// alone (no hard link to a file elsewhere).
OsHandle OpenOwnRecord(const std::string& path, RecordAccess access);

// A new record file `path`, for reading and writing, the user's alone: an
// empty handle when anything (a link included) is there already.
OsHandle CreateNewRecord(const std::string& path);

// Locks the record file exclusively for as long as the handle stays open
// (ended with the process however it ends), waiting for another holder when
// `wait`; false when it is held, or cannot be locked. It binds runs of this
// program only; the file's bytes stay readable and writable.
bool LockRecord(OsHandle::Native handle, bool wait);

// Renames `from` over `to`, durably where the system can say so.
bool RenameRecord(const std::string& from, const std::string& to);

// Removes the record file `path` (on Windows once the last handle on it is
// closed); true also when it was not there.
bool RemoveRecord(const std::string& path);

// Whether the open record file has been removed meanwhile.
bool IsRemovedRecord(OsHandle::Native handle);

// Whether the records in `folder` can only be the user's own: a record that
// someone else could have put there would make the program write what that
// someone chose into the user's files. On Windows the folder beside the
// executable is the user's by its place; it must be a folder of its own
// there, no reparse point that leads elsewhere.
bool IsOwnPrivateFolder(const FolderHandle& folder);

}  // namespace korvalin
