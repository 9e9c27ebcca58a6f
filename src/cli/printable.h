#pragma once

#include <string>
#include <string_view>

namespace korvalin {

// Text from outside (file names, tag values, messages that hold paths) made
// safe to print on a terminal: control characters (C0, DEL and C1) and bytes
// that are not valid UTF-8 are written as escapes, "\n", "\r", "\t", "\e" or
// "\xNN" for each byte, and the backslash as "\\", so that the printed text
// says exactly which bytes the original held. Valid UTF-8 text passes unchanged.
// On Windows, where the backslash separates paths, it passes unchanged too.
std::string Printable(std::string_view text);

}  // namespace korvalin
