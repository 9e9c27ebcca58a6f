#include "id3v2/text_frame.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "base/text.h"
#include "id3v2/tag_bytes.h"

namespace korvalin::id3v2 {

namespace {

enum Encoding : unsigned char { Latin1 = 0, Utf16 = 1, Utf16Be = 2, Utf8 = 3 };

constexpr char16_t ByteOrderMark = 0xFEFF;
constexpr char16_t SwappedByteOrderMark = 0xFFFE;

bool IsLeadSurrogate(std::uint32_t unit) { return unit >= 0xD800 && unit <= 0xDBFF; }
bool IsTrailSurrogate(std::uint32_t unit) { return unit >= 0xDC00 && unit <= 0xDFFF; }

// Appends UTF-8 as UTF-16; false, with nothing appended, when it is not valid
// UTF-8 (malformed, overlong, a surrogate or beyond U+10FFFF).
bool AppendUtf8(std::u16string& out, std::string_view text) {
    if (!IsValidUtf8(text)) return false;
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        i += DecodeChar(text, i, codePoint);
        if (codePoint >= 0x10000) {
            codePoint -= 0x10000;
            out += static_cast<char16_t>(0xD800 + (codePoint >> 10));
            out += static_cast<char16_t>(0xDC00 + (codePoint & 0x3FF));
        } else {
            out += static_cast<char16_t>(codePoint);
        }
    }
    return true;
}

void AppendLatin1(std::u16string& out, std::string_view bytes) {
    for (const char c : bytes) out += static_cast<char16_t>(static_cast<unsigned char>(c));
}

// UTF-16 of one byte order; an odd last byte is ignored.
void AppendUtf16(std::u16string& out, std::string_view bytes, bool bigEndian) {
    for (std::size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const unsigned first = Byte(bytes, i);
        const unsigned second = Byte(bytes, i + 1);
        out += static_cast<char16_t>(bigEndian ? (first << 8) | second : (second << 8) | first);
    }
}

// The first two bytes read as a big-endian number, as a byte-order mark is
// recognised; a single byte counts as its own value.
unsigned LeadingPair(std::string_view bytes) {
    if (bytes.empty()) return 0;
    if (bytes.size() == 1) return Byte(bytes, 0);
    return (Byte(bytes, 0) << 8) | Byte(bytes, 1);
}

// One string of a UTF-16 frame. A string without a byte-order mark is read in
// the byte order of the frame's first string; the first string needs one.
void AppendMarkedUtf16(std::u16string& out, std::string_view bytes, bool first,
                       unsigned firstMark) {
    const unsigned mark = LeadingPair(bytes);
    const bool marked =
        bytes.size() >= 2 && (mark == ByteOrderMark || mark == SwappedByteOrderMark);
    if (marked) {
        AppendUtf16(out, bytes.substr(2), mark == ByteOrderMark);
    } else if (!first && (firstMark == ByteOrderMark || firstMark == SwappedByteOrderMark)) {
        AppendUtf16(out, bytes, firstMark == ByteOrderMark);
    }
}

}  // namespace

std::string RepairedUtf8(std::string_view text) {
    if (IsValidUtf8(text)) return std::string(text);
    std::string repaired;
    repaired.reserve(text.size() + text.size() / 2);
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeChar(text, i, codePoint);
        // DecodeChar gives a byte that starts no valid sequence a code point
        // in the surrogate range, which valid text never holds.
        if (codePoint >= 0xD800 && codePoint <= 0xDFFF) {
            repaired += FromLatin1(text.substr(i, 1));
        } else {
            repaired.append(text.substr(i, length));
        }
        i += length;
    }
    return repaired;
}

std::u16string UnitsFromValue(std::string_view text) {
    std::u16string units;
    AppendUtf8(units, RepairedUtf8(text));
    return units;
}

std::string Utf8FromUnits(std::u16string_view units) {
    std::string text;
    text.reserve(units.size() * 3);
    for (std::size_t i = 0; i < units.size(); ++i) {
        std::uint32_t codePoint = units[i];
        if (IsLeadSurrogate(codePoint)) {
            if (i + 1 == units.size() || !IsTrailSurrogate(units[i + 1])) return {};
            codePoint = 0x10000 + ((codePoint - 0xD800) << 10) + (units[++i] - 0xDC00);
        } else if (IsTrailSurrogate(codePoint)) {
            return {};
        }
        if (codePoint < 0x80) {
            text += static_cast<char>(codePoint);
        } else if (codePoint < 0x800) {
            text += static_cast<char>(0xC0 | (codePoint >> 6));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else if (codePoint < 0x10000) {
            text += static_cast<char>(0xE0 | (codePoint >> 12));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        } else {
            text += static_cast<char>(0xF0 | (codePoint >> 18));
            text += static_cast<char>(0x80 | ((codePoint >> 12) & 0x3F));
            text += static_cast<char>(0x80 | ((codePoint >> 6) & 0x3F));
            text += static_cast<char>(0x80 | (codePoint & 0x3F));
        }
    }
    return text;
}

bool IsKnownTextEncoding(std::string_view fieldData) {
    return fieldData.empty() || Byte(fieldData, 0) <= Utf8;
}

std::u16string DecodeTextFrame(std::string_view fieldData) {
    std::u16string text;
    // A frame with no more than its encoding byte holds no string at all.
    if (fieldData.size() < 2) return text;
    const unsigned encoding = Byte(fieldData, 0);
    const std::size_t width = encoding == Latin1 || encoding == Utf8 ? 1 : 2;

    // Trailing NULs go; for UTF-16 the length is then rounded up to whole units.
    std::size_t last = fieldData.size() - 1;
    while (last > 0 && fieldData[last] == '\0') --last;
    while (last % width != 0) ++last;
    const std::string_view strings = fieldData.substr(1, last);

    text.reserve(strings.size());
    unsigned firstMark = 0;
    bool first = true;
    bool joined = false;
    // Each string is decoded on its own; empty ones are left out.
    const auto take = [&](std::string_view bytes) {
        const bool isFirst = std::exchange(first, false);
        if (bytes.empty()) return;
        // Strings are joined by one blank.
        if (std::exchange(joined, true)) text += u' ';
        const std::size_t start = text.size();
        switch (encoding) {
            case Latin1:
                AppendLatin1(text, bytes);
                break;
            case Utf8:
                AppendUtf8(text, bytes);
                break;
            case Utf16Be:
                AppendUtf16(text, bytes, true);
                break;
            default:
                if (isFirst) firstMark = LeadingPair(bytes);
                AppendMarkedUtf16(text, bytes, isFirst, firstMark);
                break;
        }
        // A string ends at its first NUL character.
        text.resize(std::min(text.size(), text.find(u'\0', start)));
    };
    // Strings end at a NUL: one byte, or for UTF-16 two at an even offset.
    std::size_t start = 0;
    for (std::size_t at = 0; at + width <= strings.size(); at += width) {
        if (strings[at] == '\0' && (width == 1 || strings[at + 1] == '\0')) {
            take(strings.substr(start, at - start));
            start = at + width;
        }
    }
    if (start < strings.size()) take(strings.substr(start));
    return text;
}

std::string RenderTextFrameBytes(std::string_view frameId, std::u16string_view units,
                                 int majorVersion) {
    bool latin1 = true;
    for (const char16_t unit : units) latin1 = latin1 && unit < 0x100;
    std::string data;
    if (latin1) {
        data.reserve(1 + units.size());
        data += static_cast<char>(Latin1);
        for (const char16_t unit : units) data += static_cast<char>(unit);
    } else if (majorVersion == 4) {
        data += static_cast<char>(Utf8);
        data += Utf8FromUnits(units);
    } else {
        data.reserve(3 + 2 * units.size());
        data += static_cast<char>(Utf16);
        data += "\xFF\xFE";  // little-endian, the byte order TagLib writes
        for (const char16_t unit : units) {
            data += static_cast<char>(unit & 0xFF);
            data += static_cast<char>(unit >> 8);
        }
    }

    const auto size = static_cast<std::uint32_t>(data.size());
    std::string frame;
    frame.reserve(10 + data.size());
    frame.append(frameId.substr(0, 4));
    if (majorVersion == 4) {
        for (int shift = 21; shift >= 0; shift -= 7)
            frame += static_cast<char>((size >> shift) & 0x7F);
    } else {
        for (int shift = 24; shift >= 0; shift -= 8)
            frame += static_cast<char>((size >> shift) & 0xFF);
    }
    frame += '\0';  // status flags
    frame += '\0';  // format flags
    frame += data;
    return frame;
}

}  // namespace korvalin::id3v2
