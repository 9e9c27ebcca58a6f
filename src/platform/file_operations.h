#pragma once

#include <cstdint>
#include <string>
#include <vector>

// File-system chores of the playlist builder. CreateFolderPath, DeleteFiles
// and FolderIsWritable absorb every error; the others report failures.
namespace korvalin {

// Creates every missing folder level of `path`, one after the other. The
// first component is never created itself (the root "/" of an absolute path,
// or the first folder of a relative one), so a relative path whose first
// folder is missing creates nothing. Never fails.
void CreateFolderPath(const std::string& path);

// `list` holds full paths, each followed by one NUL. With `toTrash` the
// files go to the desktop trash in one call (one more NUL is appended to the
// caller's list, as MoveFilesToTrash expects a list ending in an empty entry);
// otherwise each file is deleted for good. A file that cannot be removed is
// passed over and the others are still removed. Never fails.
void DeleteFiles(std::string& list, bool toTrash);

// Moves the named files to the desktop trash. Each element may itself hold
// several NUL-separated paths; empty entries are skipped. Returns 0 when
// every file went to the trash, otherwise the number of files that did not.
std::int32_t MoveFilesToTrash(const std::vector<std::string>& paths);

// Whether `path` names an existing entry (a file counts as well as a
// folder). For the root ("/", on Windows "C:\") the answer is whether a file can be written there.
bool FolderExists(const std::string& path);

// Whether a file can be created and written in `folder`; the test file is
// removed again. False on any failure.
bool FolderIsWritable(const std::string& folder);

// Removes the file `path` for good; false when it cannot be removed.
bool RemoveFile(const std::string& path);

// Creates a new empty file with a unique name starting with `prefix` in
// `folder` (the system's temporary folder when `folder` is empty) and returns
// its full path; an empty text when no file can be made there.
std::string CreateTempFile(const std::string& prefix, const std::string& folder = {});

}  // namespace korvalin
