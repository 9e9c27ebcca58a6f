/*
 * Handles text as UTF-8 that may hold stray bytes, as file names can. SequenceLength is the one
 * place where validity is decided; trimming aside, the functions that count, cut, change case or
 * convert from UTF-8 rest on it for non-ASCII text. An invalid byte counts as one character and is
 * passed on unchanged by the case functions and ToLatin1, so no input makes them fail or lose
 * bytes they cannot read.
 */
#include "base/text.h"

#include "base/text_case.h"

namespace korvalin {

namespace {

// Length of the valid UTF-8 sequence starting at `i`, or 0 when the byte there
// does not start one (overlong forms and surrogates count as invalid).
std::size_t SequenceLength(std::string_view s, std::size_t i, char32_t* codePoint = nullptr) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) {
        if (codePoint) *codePoint = lead;
        return 1;
    }
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    // A sequence cut off by the end of the text is invalid, and this test must come before the
    // continuation bytes are read.
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        // Each continuation byte adds six bits: for C3 A9 the value starts as 3 and becomes 0xE9,
        // "é".
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    // `minimum` is the smallest code point that needs this length, so C0 80, which decodes to 0,
    // is refused as overlong.
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    if (codePoint) *codePoint = value;
    return length;
}

// Length in bytes of the character at `i`: a valid sequence, or one invalid byte.
std::size_t CharLength(std::string_view s, std::size_t i) {
    const std::size_t length = SequenceLength(s, i);
    // Never returning 0 is what keeps the loops that advance by this length from standing still.
    return length == 0 ? 1 : length;
}

bool IsAscii(std::string_view s) {
    for (const char c : s) {
        if (static_cast<unsigned char>(c) >= 0x80) return false;
    }
    return true;
}

// Appends every run of valid UTF-8 through `append` and keeps invalid bytes as they are.
template <typename Append>
std::string MapValidRuns(std::string_view text, Append append) {
    std::string result;
    result.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        std::size_t end = i;
        while (end < text.size()) {
            const std::size_t length = SequenceLength(text, end);
            if (length == 0) break;
            end += length;
        }
        // An empty run means the byte at `i` is invalid; it is copied alone, so each round moves
        // forward by at least one byte.
        if (end > i) {
            append(text.substr(i, end - i), result);
            i = end;
        } else {
            result += text[i++];
        }
    }
    return result;
}

}  // namespace

std::string Trim(std::string_view text) {
    // Only the space character is trimmed; tabs, line ends and NULs stay.
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return {};
    const std::size_t last = text.find_last_not_of(' ');
    return std::string(text.substr(first, last - first + 1));
}

std::size_t CharCount(std::string_view text) {
    std::size_t count = 0;
    for (std::size_t i = 0; i < text.size(); i += CharLength(text, i)) ++count;
    return count;
}

std::string LeftChars(std::string_view text, std::size_t count) {
    std::size_t i = 0;
    // Moves by whole characters, so the cut cannot fall inside a sequence; a text shorter than
    // `count` comes back whole.
    for (std::size_t n = 0; n < count && i < text.size(); ++n) i += CharLength(text, i);
    return std::string(text.substr(0, i));
}

std::string RightChars(std::string_view text, std::size_t count) {
    const std::size_t total = CharCount(text);
    if (count >= total) return std::string(text);
    std::size_t i = 0;
    // Characters can only be found from the front, so the surplus is skipped there: the right 2 of
    // "Måne" skip 2 characters, which are 3 bytes.
    for (std::size_t n = 0; n < total - count; ++n) i += CharLength(text, i);
    return std::string(text.substr(i));
}

std::string ToLower(std::string_view text) {
    if (IsAscii(text)) {
        std::string result(text);
        for (char& c : result) {
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
        }
        return result;
    }
    return MapValidRuns(text, AppendLowerCase);
}

std::string FoldCase(std::string_view text) {
    // For ASCII, folding and lower case are the same, so the quick path serves both.
    if (IsAscii(text)) return ToLower(text);
    return MapValidRuns(text, AppendCaseFolded);
}

std::string ToLatin1(std::string_view text) {
    std::string bytes;
    bytes.reserve(text.size());
    std::size_t i = 0;
    while (i < text.size()) {
        char32_t codePoint = 0;
        const std::size_t length = SequenceLength(text, i, &codePoint);
        if (length == 0) {
            bytes += text[i++];
            continue;
        }
        // A character outside Latin-1 becomes one "?", whatever its length in UTF-8, so the result
        // has one byte for each character.
        bytes += codePoint <= 0xFF ? static_cast<char>(codePoint) : '?';
        i += length;
    }
    return bytes;
}

std::string FromLatin1(std::string_view bytes) {
    std::string text;
    text.reserve(bytes.size());
    for (const char c : bytes) {
        const auto value = static_cast<unsigned char>(c);
        if (value < 0x80) {
            text += c;
        } else {
            // The top two bits go into the first byte and the low six into the second: E9 becomes
            // C3 A9.
            text += static_cast<char>(0xC0 | (value >> 6));
            text += static_cast<char>(0x80 | (value & 0x3F));
        }
    }
    return text;
}

bool IsValidUtf8(std::string_view text) {
    for (std::size_t i = 0; i < text.size();) {
        const std::size_t length = SequenceLength(text, i);
        if (length == 0) return false;
        i += length;
    }
    return true;
}

std::size_t DecodeChar(std::string_view text, std::size_t index, char32_t& codePoint) {
    const std::size_t length = SequenceLength(text, index, &codePoint);
    if (length != 0) return length;
    // An invalid byte is at least 0x80, so it lands in 0xDC80 to 0xDCFF. These are surrogates,
    // which SequenceLength refuses, so no valid character can give the same value. `index` must
    // lie inside the text, as the byte there is read unchecked.
    codePoint = 0xDC00 + static_cast<unsigned char>(text[index]);
    return 1;
}

}  // namespace korvalin
