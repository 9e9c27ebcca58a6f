#pragma once

#include <string>

namespace korvalin::test {

// Makes the file read-only the system's way: no write bit for anyone on
// POSIX, the read-only attribute on Windows.
void MakeReadOnly(const std::string& path);

// Hides the entry the system's way. On POSIX a name that begins with "." is
// hidden already and nothing changes; on Windows the hidden attribute is set.
void MakeHidden(const std::string& path);

// How the file may be used, as text to compare: the permission bits in octal
// ("0644") on POSIX; on Windows "read-only" or "normal", followed by
// " hidden" and " system" when those attributes are set (the archive bit,
// which every write sets, is left out).
std::string AccessOf(const std::string& path);

// What AccessOf shows of a file the fixtures wrote, then made read-only by
// MakeReadOnly, and of that file once the program gave it normal attributes
// (on POSIX: its owner may write it again, nothing else changed).
extern const char* const ReadOnlyAccess;
extern const char* const NormalAccess;

}  // namespace korvalin::test
