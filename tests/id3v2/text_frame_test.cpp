/*
 * Holds the decoding and writing of text frames to TagLib's behaviour by running TagLib on the
 * same input as the reference. Reading goes from field bytes through FirstFrameTexts to UTF-16
 * code units and on to UTF-8; writing goes from a value through UnitsFromValue to the bytes of a
 * frame. Both comparisons run for tag versions 2.3 and 2.4. An encoding byte the decoder does not
 * know must give no result, so that it is never mistaken for an empty text.
 */
#include "id3v2/text_frame.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "id3v2/frame_texts.h"
#include "id3v2/id3v2_files.h"
#include "id3v2/taglib_bridge.h"

namespace korvalin::id3v2 {
namespace {

using test::FrameBytes;
using test::Hex;
using test::TagBytes;

// Results are indexed by position in this list, so [0] below is the title.
constexpr std::array<const char*, 1> Title = {"TIT2"};

// The size is passed because the literals hold NULs, where a plain conversion would stop. It must
// not exceed the literal, or the read runs past its end.
std::string Bytes(const char* text, std::size_t size) { return std::string(text, size); }

// Field data of a title frame, decoded here and by TagLib from the same tag,
// for both tag versions; `expected` is the UTF-8 value that Read gives.
TEST(DecodeTextFrame, GivesTheTextTagLibGivesForEveryEncodingAndShape) {
    struct Case {
        std::string name;
        // Begins with the encoding byte: 0 is ISO-8859-1, 1 UTF-16 with a byte-order mark, 2
        // UTF-16BE, 3 UTF-8.
        std::string data;
        // Strings in a field are joined by a blank. One that is empty in the data drops out
        // together with its blank, but one that fails to decode leaves the blank behind: UTF-8
        // "A", NUL, FF gives "A ".
        std::string expected;
    };
    // An unmarked UTF-16 string takes its byte order from the field's first string, not from the
    // nearest marked one: with an empty first string, a marked "A" and an unmarked "B" give "A ".
    // Separators count at even offsets alone, so 41 00 00 42 00 is U+0041, U+4200 and a dropped
    // odd byte. Literals are split where the next character is a hex digit, since "\x03A" would be
    // the single byte 3A.
    const std::vector<Case> cases = {
        {"ISO-8859-1", Bytes("\0Harbour", 8), "Harbour"},
        {"ISO-8859-1 beyond ASCII", Bytes("\0Caf\xE9 \xBF?", 8), "Café ¿?"},
        {"trailing NULs", Bytes("\0Abc\0\0\0", 7), "Abc"},
        {"two strings joined by a blank", Bytes("\0Nordlys\0Harbour", 16), "Nordlys Harbour"},
        {"empty strings left out", Bytes("\0\0A\0\0B\0", 7), "A B"},
        {"encoding byte only", Bytes("\0", 1), ""},
        {"NULs only", Bytes("\0\0\0", 3), ""},
        {"encoding byte and one character", Bytes("\0A", 2), "A"},
        {"UTF-8", "\x03Кино", "Кино"},
        {"UTF-8 outside the basic plane",
         "\x03"
         "Band 🎸",
         "Band 🎸"},
        {"UTF-8 with a byte-order mark",
         "\x03\xEF\xBB\xBF"
         "A",
         "\xEF\xBB\xBF"
         "A"},
        {"UTF-8 malformed: empty",
         "\x03"
         "A\xC3(",
         ""},
        {"UTF-8 overlong: empty",
         "\x03"
         "A\xC0\x80",
         ""},
        {"UTF-8 encoded surrogate: empty",
         "\x03"
         "A\xED\xA0\x80",
         ""},
        {"UTF-8 cut short: empty",
         "\x03"
         "A\xE2\x82",
         ""},
        {"UTF-8, second string malformed",
         Bytes("\x03"
               "A\0\xFF",
               4),
         "A "},
        {"UTF-16 little-endian",
         Bytes("\x01\xFF\xFE"
               "A\0b\0",
               7),
         "Ab"},
        {"UTF-16 big-endian", Bytes("\x01\xFE\xFF\0A\0b", 7), "Ab"},
        {"UTF-16 Cyrillic", Bytes("\x01\xFF\xFE\x1A\x04\x38\x04", 7), "Ки"},
        {"UTF-16 surrogate pair", Bytes("\x01\xFF\xFE\x3C\xD8\xB8\xDF", 7), "🎸"},
        {"UTF-16 without byte-order mark: empty", Bytes("\x01\0A\0B", 5), ""},
        {"UTF-16 byte-order mark only", Bytes("\x01\xFF\xFE", 3), ""},
        {"UTF-16 odd byte count",
         Bytes("\x01\xFF\xFE"
               "A\0B",
               6),
         "A"},
        {"UTF-16 single trailing NUL",
         Bytes("\x01\xFF\xFE"
               "A\0\0",
               6),
         "A"},
        {"UTF-16 terminated",
         Bytes("\x01\xFF\xFE"
               "A\0\0\0",
               7),
         "A"},
        {"UTF-16 two strings, each marked",
         Bytes("\x01\xFF\xFE"
               "A\0\0\0\xFE\xFF\0B",
               11),
         "A B"},
        {"UTF-16 second string unmarked, little-endian first",
         Bytes("\x01\xFF\xFE"
               "A\0\0\0B\0",
               9),
         "A B"},
        {"UTF-16 second string unmarked, big-endian first", Bytes("\x01\xFE\xFF\0A\0\0\0B", 9),
         "A B"},
        {"UTF-16 first string empty, second unmarked",
         Bytes("\x01\0\0\xFF\xFE"
               "A\0\0\0B\0",
               11),
         "A "},
        {"UTF-16 NUL pair at an odd offset is no separator",
         Bytes("\x01\xFF\xFE"
               "A\0\0B\0",
               8),
         "A\u4200"},
        {"UTF-16 unpaired surrogate: whole text empty",
         Bytes("\x01\xFF\xFE"
               "A\0\0\0\xFF\xFE\x00\xD8",
               11),
         ""},
        {"UTF-16BE", Bytes("\x02\0A\0b", 5), "Ab"},
        {"UTF-16BE two strings", Bytes("\x02\0A\0\0\0B", 7), "A B"},
        {"UTF-16BE odd byte count", Bytes("\x02\0A\0", 4), "A"},
        {"UTF-16BE keeps a byte-order mark", Bytes("\x02\xFE\xFF\0A", 5),
         "\xEF\xBB\xBF"
         "A"},
        {"UTF-16BE with little-endian mark", Bytes("\x02\xFF\xFE\0A", 5),
         "\xEF\xBF\xBE"
         "A"},
        {"UTF-16BE lone trail surrogate", Bytes("\x02\0A\xDC\0", 5), ""},
    };
    // Encodings 2 and 3 are expected to decode under version 2.3 as well.
    for (const int version : {3, 4}) {
        for (const auto& c : cases) {
            SCOPED_TRACE("version 2." + std::to_string(version) + ", " + c.name + ": " +
                         Hex(c.data));
            const std::string region =
                TagBytes(version, 0, FrameBytes(version, "TIT2", c.data) + std::string(20, '\0'));
            const auto fast = FirstFrameTexts(region, Title);
            ASSERT_TRUE(fast) << "the fast path should answer";
            const TagLib::String taglib = ParsedTag(region).Text("TIT2");
            // Units are compared before UTF-8 because the conversion can hide a difference: one
            // unpaired surrogate empties the whole text, even with a valid "A" in front of it.
            EXPECT_EQ(Hex((*fast)[0]), Hex(UnitsOf(taglib)));
            EXPECT_EQ(Utf8FromUnits((*fast)[0]), FromTagText(taglib));
            EXPECT_EQ(Utf8FromUnits((*fast)[0]), c.expected);
        }
    }
}

TEST(DecodeTextFrame, LeavesEncodingsItDoesNotKnowToTagLib) {
    // Where char is signed, FF is -1 and would slip through a plain "at most 3" comparison.
    for (const char encoding : {'\x04', '\x05', '\xFF'}) {
        const std::string data = std::string(1, encoding) + std::string("\0A\0B", 4);
        SCOPED_TRACE(Hex(data));
        EXPECT_FALSE(IsKnownTextEncoding(data));
        EXPECT_FALSE(FirstFrameTexts(TagBytes(3, 0, FrameBytes(3, "TIT2", data)), Title));
    }
}

// Values as the run sets them, turned into code units and into frames here
// and by TagLib.
TEST(RenderTextFrameBytes, WritesTheBytesTagLibWrites) {
    // The encoding byte counts as data, so 126 characters make 127 bytes and 127 make 128, the
    // first size where the versions differ: 00 00 00 80 in 2.3, 00 00 01 00 in 2.4. In the long
    // row a single character beyond ISO-8859-1 rules out that encoding for all 301, as a frame has
    // one encoding byte.
    const std::vector<std::pair<std::string, std::string>> values = {
        {"ASCII", "Nordlys"},
        {"ISO-8859-1", "Café Noël ÿ"},
        {"Cyrillic", "Группа крови"},
        {"Japanese", "戦場のメリークリスマス"},
        {"outside the basic plane", "Band 🎸 𝄞"},
        {"mixed", "Beyoncé – Кино"},
        {"not UTF-8: bytes taken as ISO-8859-1", "Caf\xE9 \xFF\xC3"},
        {"not UTF-8, with Unicode", "Caf\xE9 Кино"},
        {"an encoded surrogate", "A\xED\xA0\x80"},
        {"a NUL inside", std::string("A\0B", 3)},
        {"127 bytes of data", std::string(126, 'x')},
        {"128 bytes of data: synchsafe differs", std::string(127, 'x')},
        {"long Unicode", std::string(300, 'x') + "Ω"},
    };
    for (const int version : {3, 4}) {
        for (const auto& [name, value] : values) {
            SCOPED_TRACE("version 2." + std::to_string(version) + ", " + name);
            const TagLib::String text = ToTagText(value);
            const std::u16string units = UnitsFromValue(value);
            // Checked apart from the frame bytes, so a failure shows whether the conversion or the
            // rendering differs.
            EXPECT_EQ(Hex(units), Hex(UnitsOf(text)));
            EXPECT_EQ(Hex(RenderTextFrameBytes("TPE1", units, version)),
                      Hex(RenderTextFrame("TPE1", text, version)));
        }
    }
}

}  // namespace
}  // namespace korvalin::id3v2
