#pragma once

#include <cstdio>
#include <string>

namespace korvalin {

// True when no byte is left to read from the current position.
bool AtEndOfFile(std::FILE* file);

// Reads one line from the current position. A CR or an LF ends the line; the
// byte after it belongs to the same line break when it is also a CR or an LF.
// The end of the file ends the last line. A read error raises a Failure.
std::string ReadTextLine(std::FILE* file);

}  // namespace korvalin
