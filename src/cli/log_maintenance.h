#pragma once

#include <cstdio>
#include <string>

// Work on the run log itself: `korvalin log archive|compact|path`.
namespace korvalin {

// The folder that receives the dated copies of `logPath`: beside it, named
// after its base name, "korvalin.archive" for "korvalin.log".
std::string ArchiveFolderFor(const std::string& logPath);

// Adds the log to its archive of the day of its last write and empties it.
// A log that is missing or empty is left alone. Returns the exit status.
int RunLogArchive(const std::string& logPath, std::FILE* out = stdout, std::FILE* err = stderr);

// Trims a log longer than 512 KiB to its tail. Returns the exit status.
int RunLogCompact(const std::string& logPath, std::FILE* out = stdout, std::FILE* err = stderr);

// Prints the path of the log that `korvalin tag` writes by default.
int RunLogPath(std::FILE* out = stdout, std::FILE* err = stderr);

}  // namespace korvalin
