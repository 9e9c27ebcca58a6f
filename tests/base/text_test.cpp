/*
 * Checks the text functions where UTF-8 is hardest: characters of several bytes, and bytes that
 * belong to no valid sequence. One rule runs through the tests: such a stray byte counts as one
 * character of its own, and cutting and case changes leave it as it is. The inputs are written as
 * byte escapes, so they do not depend on the encoding of the source text.
 */
#include "base/text.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalin {
namespace {

// "é" and "€" in UTF-8, and a lone Latin-1 byte as found in old file names.
const std::string e_acute = "\xC3\xA9";
const std::string euro = "\xE2\x82\xAC";
// In UTF-8 this byte would open a sequence of three bytes. With no continuation bytes behind it,
// it has to be taken alone, and the character that follows must not be swallowed.
const std::string latin1_e = "\xE9";

// A blank is the space character here. Trimming stops at a tab or a newline, so " \t x \t " loses
// just its outermost spaces.
TEST(Trim, RemovesOnlyBlanks) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"  Nordlys  ", "Nordlys"},
        {"Old Band", "Old Band"},
        {"\tNordlys\t", "\tNordlys\t"},
        {" \t x \t ", "\t x \t"},
        {"    ", ""},
        {"", ""},
        {"\n", "\n"},
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(Trim(text), expected) << "text \"" << text << "\"";
    }
}

TEST(CharCount, CountsCharactersAndStrayBytesOneEach) {
    struct Case {
        std::string text;
        std::size_t expected;
    };
    const std::vector<Case> cases = {
        {"", 0},
        {"abc", 3},
        {"caf" + e_acute, 4},
        {euro + "5", 2},
        {"\xF0\x9F\x8E\xB5", 1},  // one character outside the BMP
        {"caf" + latin1_e, 4},    // a stray byte
        {"\xE2\x82", 2},          // a cut-off sequence: two stray bytes
        {"\xC0\x80", 2},          // an overlong form is not a character
    };
    for (const auto& c : cases) {
        EXPECT_EQ(CharCount(c.text), c.expected) << "text of " << c.text.size() << " bytes";
    }
}

// Counts are in characters, so the last two of this text are five bytes. A count beyond the length
// gives the whole text.
TEST(LeftAndRightChars, NeverSplitACharacter) {
    const std::string text = e_acute + "t" + e_acute + euro;  // 4 characters, 8 bytes
    EXPECT_EQ(LeftChars(text, 0), "");
    EXPECT_EQ(LeftChars(text, 1), e_acute);
    EXPECT_EQ(LeftChars(text, 3), e_acute + "t" + e_acute);
    EXPECT_EQ(LeftChars(text, 99), text);
    EXPECT_EQ(RightChars(text, 0), "");
    EXPECT_EQ(RightChars(text, 1), euro);
    EXPECT_EQ(RightChars(text, 2), e_acute + euro);
    EXPECT_EQ(RightChars(text, 99), text);
    EXPECT_EQ(LeftChars("a" + latin1_e + "b", 2), "a" + latin1_e);
    EXPECT_EQ(RightChars("a" + latin1_e + "b", 2), latin1_e + "b");
}

// The bytes E9 and C9 stay as they are, although C9 has a small form in Latin-1; changing it would
// alter a text whose encoding is not known.
TEST(ToLowerAndFoldCase, FollowUnicodeAndKeepStrayBytes) {
    const std::vector<std::pair<std::string, std::string>> lower = {
        {"MP3", "mp3"},
        {"BJ\xC3\x96RK", "bj\xC3\xB6rk"},
        {"\xC3\x89T\xC3\x89", "\xC3\xA9t\xC3\xA9"},
        {"CAF" + latin1_e + "\xC9", "caf" + latin1_e + "\xC9"},
        {"\xCE\xA3\xCE\x9F", "\xCF\x83\xCE\xBF"},  // Greek capitals
        {"", ""},
    };
    for (const auto& [text, expected] : lower) {
        EXPECT_EQ(ToLower(text), expected) << "ToLower of \"" << text << "\"";
    }
    // Compares two foldings with each other, so the line holds whichever form the folding picks.
    EXPECT_EQ(FoldCase("BJ\xC3\x96RK"), FoldCase("bj\xC3\xB6rk"));
    EXPECT_EQ(FoldCase("X" + latin1_e), "x" + latin1_e);
}

// Lower-casing would not be enough here: final sigma, long s and the micro sign are small letters
// already, yet each must fold to the same text as the usual form of its letter.
TEST(FoldCase, GivesEveryFormOfALetterOneFolding) {
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"\xCF\x82", "\xCF\x83"},  // final sigma: sigma
        {"\xC5\xBF", "s"},         // long s
        {"\xC2\xB5", "\xCE\xBC"},  // micro sign: mu
        {"\xCE\xA3", "\xCF\x83"},  // capital sigma
    };
    for (const auto& [text, expected] : cases) {
        EXPECT_EQ(FoldCase(text), expected) << "FoldCase of \"" << text << "\"";
    }
}

TEST(FoldCase, FoldsACharacterIntoSeveral) {
#ifdef _WIN32
    // Ends the test at this point, so the comparison below runs on other systems.
    GTEST_SKIP() << "Win32 maps case one character to one: the sharp s stays, never \"ss\"";
#endif
    // The literal is in two pieces because a hex escape takes in all the hex digits that follow
    // it: written in one piece, the E would become part of the number.
    EXPECT_EQ(FoldCase("Stra\xC3\x9F"
                       "E"),
              "strasse");
}

TEST(Latin1, ConvertsBothWaysAndMarksWhatDoesNotFit) {
    const std::vector<std::pair<std::string, std::string>> toLatin1 = {
        {"Caf" + e_acute, "Caf\xE9"},
        {"5" + euro, "5?"},
        {"\xC3\xBF", "\xFF"},
        {"\xF0\x9F\x8E\xB5", "?"},
        {"caf" + latin1_e, "caf\xE9"},  // a stray byte is already Latin-1
        {"", ""},
    };
    for (const auto& [text, expected] : toLatin1) {
        EXPECT_EQ(ToLatin1(text), expected) << "ToLatin1 of \"" << text << "\"";
    }
    std::string allBytes;
    // Takes the bytes 1 to 255 and leaves out NUL, which makes the 255 characters expected below.
    // In UTF-8 they fill 127 + 2 * 128 = 383 bytes.
    for (int b = 1; b < 256; ++b) allBytes += static_cast<char>(b);
    const std::string text = FromLatin1(allBytes);
    EXPECT_TRUE(IsValidUtf8(text));
    EXPECT_EQ(CharCount(text), 255u);
    // Going there and back must give the same bytes, so no Latin-1 character may turn into "?".
    EXPECT_EQ(ToLatin1(text), allBytes);
    EXPECT_EQ(FromLatin1("Caf\xE9"), "Caf" + e_acute);
}

TEST(IsValidUtf8, RejectsMalformedSequences) {
    struct Case {
        std::string text;
        bool valid;
    };
    // The last row has a form of five bytes; UTF-8 ends at four, so F8 cannot open a sequence.
    const std::vector<Case> cases = {
        {"", true},
        {"plain", true},
        {"caf" + e_acute + euro + "\xF4\x8F\xBF\xBF", true},
        {"caf" + latin1_e, false},
        {"\xC0\x80", false},          // overlong NUL
        {"\xE0\x80\xAF", false},      // overlong "/"
        {"\xED\xA0\x80", false},      // a surrogate
        {"\xF4\x90\x80\x80", false},  // beyond U+10FFFF
        {"\xE2\x82", false},          // cut off
        {"\x80", false},              // a lone continuation byte
        {"\xF8\x88\x80\x80\x80", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(IsValidUtf8(c.text), c.valid) << "text of " << c.text.size() << " bytes";
    }
}

// The result is the number of bytes used, and the code point goes into the last argument. A stray
// byte gives 0xDC00 plus its value, so E9 becomes 0xDCE9. That range is kept for surrogates, which
// valid UTF-8 cannot contain, so a stray byte cannot be mistaken for a real character.
TEST(DecodeChar, GivesStrayBytesCodePointsNoValidTextHas) {
    char32_t c = 0;
    EXPECT_EQ(DecodeChar(euro, 0, c), 3u);
    EXPECT_EQ(c, U'\u20AC');
    EXPECT_EQ(DecodeChar("a" + latin1_e, 1, c), 1u);
    EXPECT_EQ(c, char32_t{0xDCE9});
    // Uses just the first byte of the cut-off sequence; the second is left for the next call.
    EXPECT_EQ(DecodeChar("\xE2\x82", 0, c), 1u);
    EXPECT_EQ(c, char32_t{0xDCE2});
}

}  // namespace
}  // namespace korvalin
