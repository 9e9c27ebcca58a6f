#pragma once

#include <cstddef>
#include <string>
#include <string_view>

// Text is UTF-8 in memory. Bytes that are not valid UTF-8 (file names from
// other systems) are kept as they are and count as one character each.
namespace korvalin {

// Leading and trailing blanks (code 32) removed; tabs and other white space stay.
std::string Trim(std::string_view text);

// Number of characters.
std::size_t CharCount(std::string_view text);

// The first `count` characters.
std::string LeftChars(std::string_view text, std::size_t count);

// The last `count` characters.
std::string RightChars(std::string_view text, std::size_t count);

// Lower case by Unicode rules; invalid bytes stay as they are.
std::string ToLower(std::string_view text);

// Case-folded for comparing without regard to case; invalid bytes stay.
std::string FoldCase(std::string_view text);

// ISO-8859-1 bytes from text: a character outside it becomes "?"; a byte that
// is not valid UTF-8 is taken as the Latin-1 character of the same value.
std::string ToLatin1(std::string_view text);

// Text from ISO-8859-1 bytes.
std::string FromLatin1(std::string_view bytes);

bool IsValidUtf8(std::string_view text);

// The character that starts at byte `index`: returns its length in bytes and
// stores its code point. A byte that does not start a valid UTF-8 sequence is
// one character of length 1 whose code point is U+DC00 plus the byte, a value
// that valid text never holds, so such bytes compare only with themselves.
std::size_t DecodeChar(std::string_view text, std::size_t index, char32_t& codePoint);

}  // namespace korvalin
