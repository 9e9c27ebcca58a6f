#pragma once

#include <string>
#include <string_view>

// Text frames (TPE1, TIT2, ...) read and written without TagLib, with exactly
// TagLib's results: text is held as TagLib holds it, a sequence of UTF-16
// code units, so that values compare as they did through TagLib.
namespace korvalin::id3v2 {

// UTF-8 with every byte that starts no valid sequence (a file name from
// another system) replaced by the ISO-8859-1 character of the same value.
std::string RepairedUtf8(std::string_view text);

// The code units that a value becomes in a tag: `text` after RepairedUtf8
// when it is not valid UTF-8. NUL characters stay.
std::u16string UnitsFromValue(std::string_view text);

// UTF-8 from code units; empty when they hold an unpaired surrogate.
std::string Utf8FromUnits(std::u16string_view units);

// Whether the frame's field data (encoding byte first) is decoded here with
// certainty: the encoding is ISO-8859-1, UTF-16 with byte-order mark,
// UTF-16BE or UTF-8.
bool IsKnownTextEncoding(std::string_view fieldData);

// The text of a text frame from its field data: its strings joined by one
// blank. Strings that cannot be decoded count as empty; empty strings are
// left out; trailing NULs are ignored. Requires IsKnownTextEncoding.
std::u16string DecodeTextFrame(std::string_view fieldData);

// A whole text frame with non-empty text for a tag of version 3 or 4: header
// without flags, ISO-8859-1 when every character fits, otherwise UTF-16 with
// a byte-order mark (version 3) or UTF-8 (version 4); no terminator.
std::string RenderTextFrameBytes(std::string_view frameId, std::u16string_view units,
                                 int majorVersion);

}  // namespace korvalin::id3v2
