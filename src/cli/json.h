#pragma once

#include <string>
#include <string_view>

namespace korvalin {

// `text` as a JSON string, quotes included, for the machine-readable output.
//
// Quotes, backslashes and control characters are escaped ("\"", "\\", "\n",
// "\u001b", ...), so that every value stays on its line. File names are bytes
// and need not be valid UTF-8, yet a JSON text must be: each byte that is not
// part of a valid UTF-8 sequence is written as the lone surrogate U+DC00 plus
// the byte ("\udcff" for 0xFF). That is Python's "surrogateescape" convention,
// so a reader gets the exact bytes back with
// os.fsencode(json.loads(line)["file"]); valid text never holds such a code
// point, so nothing else can be mistaken for one.
std::string JsonString(std::string_view text);

}  // namespace korvalin
