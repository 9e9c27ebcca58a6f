#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// INI files read and written by the rules of the Windows private-profile
// functions: "[section]" header lines and "key=value" lines; sections and keys
// compare without regard to case; blanks and tabs around names and values are
// ignored on reading; lines that begin with ";" are comments. A rewrite keeps
// every line it does not change as it was.
namespace korvalin {

// The lines of a profile file: split at LF, a CR before the LF dropped. A line
// break at the very end is not followed by an empty line.
std::vector<std::string> SplitProfileLines(std::string_view content);

// The file's content: every line followed by CR LF.
std::string JoinProfileLines(const std::vector<std::string>& lines);

// The value of `key` in the first section named `section`, or nothing.
std::optional<std::string> FindProfileValue(const std::vector<std::string>& lines,
                                            std::string_view section, std::string_view key);

// Sets `key` to `value` in the first section named `section`: the key's line
// is replaced where it is, or added after the section's last non-blank line,
// or the section is added at the end with the key's line.
void SetProfileValue(std::vector<std::string>& lines, std::string_view section,
                     std::string_view key, std::string_view value);

// Values come back cut to this many characters, as from a 512-character buffer.
inline constexpr std::size_t ProfileValueLimit = 511;

// The key's value, or `defaultValue` when the file, the section or the key is
// missing or the file cannot be read; either one cut to ProfileValueLimit.
std::string ReadProfileString(const std::string& path, std::string_view section,
                              std::string_view key, std::string_view defaultValue);

// Writes the key's value into the file, creating the file when it is missing
// (not its folder). False when the file could not be read or rewritten; the
// file is then left as it was.
bool WriteProfileString(const std::string& path, std::string_view section, std::string_view key,
                        std::string_view value);

}  // namespace korvalin
