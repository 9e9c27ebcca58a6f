/*
 * Checks the conversion between a 128-byte ID3v1 block and Id3v1Fields in both directions, without
 * touching a file. The parse tests lay out a raw block with Bytes, turn it into the parser's input
 * with ToBlock and compare the resulting fields; the year parser is also called directly. The
 * render tests go the other way and compare either the whole block or a slice at a fixed offset:
 * song at 3, year at 93, comment at 97, genre at 127. A final test feeds rendered blocks back to
 * the parser, using only values the format can hold without loss.
 */
#include "id3v1/id3v1_block.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "id3v1/raw_tag.h"

namespace korvalin {
namespace {

using namespace std::string_literals;

using test::Bytes;
using test::RawTag;
using test::ToBlock;
using test::ToString;

std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

TEST(ParseId3v1Block, OnlyAnUpperCaseMarkerMakesATag) {
    EXPECT_TRUE(ParseId3v1Block(ToBlock(Bytes({.Marker = "TAG"}))).has_value());
    for (const std::string marker : {"tag", "TAg", "TA\0", "ID3"}) {
        EXPECT_FALSE(ParseId3v1Block(ToBlock(Bytes({.Marker = marker})))) << "marker " << marker;
    }
}

// The order of the two steps decides the result: blanks are stripped from the end of the whole
// 30-byte field first, and only then is the text cut at the first NUL. A field padded with NULs
// therefore keeps the blanks in front of them.
TEST(ParseId3v1Block, TextLosesTrailingBlanksThenEndsAtTheFirstNul) {
    struct Case {
        std::string Raw;
        std::string Expected;
    };
    // In "Abc \0xyz  " the cut at the NUL comes last, so the blank before it survives as "Abc ".
    // The s suffix keeps the embedded NUL, at which a plain literal would end. The Latin-1 literal
    // is split before its last "e" because "\xDFe" would be read as one longer hex escape.
    const std::vector<Case> cases = {
        {"Abc" + std::string(27, ' '), "Abc"},
        {"Abc  ", "Abc  "},  // blanks before the NUL padding stay
        {" Abc", " Abc"},
        {"Abc\tx", "Abc\tx"},
        {"Abc\0xyz"s, "Abc"},
        {"Abc \0xyz  "s, "Abc "},
        {std::string(30, ' '), ""},
        {"", ""},
        {Repeat("x", 30), Repeat("x", 30)},
        {"Caf\xE9 M\xFCller Stra\xDF"
         "e",
         "Café Müller Straße"},  // ISO-8859-1 bytes
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("raw field \"" + c.Raw + "\"");
        const auto fields = ParseId3v1Block(
            ToBlock(Bytes({.Song = c.Raw, .Artist = c.Raw, .Album = c.Raw, .CommentArea = c.Raw})));
        // The fields are dereferenced below, so a missing tag has to end the test here instead of
        // merely being reported.
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->Song, c.Expected);
        EXPECT_EQ(fields->Artist, c.Expected);
        EXPECT_EQ(fields->Album, c.Expected);
        EXPECT_EQ(fields->Comment, c.Expected);
    }
}

// The comment area starts at byte 97, so 28 characters fill it up to byte 124. Byte 125 then
// decides the layout: NUL means byte 126 is a track number, anything else means both bytes belong
// to the comment.
TEST(ParseId3v1Block, TrackNumberOnlyBehindANulAtByte125) {
    const std::string comment28 = Repeat("c", 28);
    struct Case {
        char Byte125;
        char Byte126;
        int SongNumber;
        std::string Comment;
    };
    // The '\xFF' row demands an unsigned reading, as a signed char would give -1 instead of 255.
    // In the row with two NULs the track number is 0, the same value as for a tag that has none,
    // and the comment still ends after 28 characters.
    const std::vector<Case> cases = {
        {'\0', '\x07', 7, comment28},
        {'\0', '\xFF', 255, comment28},
        {'\0', '\0', 0, comment28},
        {' ', '\x07', 0, comment28 + " \x07"},  // a version 1.0 comment of 30 characters
        {'d', 'e', 0, comment28 + "de"},
    };
    for (const Case& c : cases) {
        // std::to_string promotes a char to int, so the trace shows byte values such as 7 rather
        // than unprintable characters.
        SCOPED_TRACE("bytes 125/126 = " + std::to_string(c.Byte125) + "/" +
                     std::to_string(c.Byte126));
        const auto fields =
            ParseId3v1Block(ToBlock(Bytes({.CommentArea = comment28 + c.Byte125 + c.Byte126})));
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->SongNumber, c.SongNumber);
        EXPECT_EQ(fields->Comment, c.Comment);
    }
}

TEST(ParseId3v1Block, GenreIsTheLastByteUnsigned) {
    // 200 and 255 lie above the range of a signed char; without the unsigned reading they would
    // come back as -56 and -1.
    for (const int genre : {0, 17, 125, 200, 255}) {
        const auto fields =
            ParseId3v1Block(ToBlock(Bytes({.Genre = static_cast<unsigned char>(genre)})));
        ASSERT_TRUE(fields);
        EXPECT_EQ(fields->Genre, genre);
    }
}

// Blanks around the number are ignored, a NUL ends the field, and whatever is not a plain decimal
// number gives 0 rather than an error. Fractions round to the nearest integer and exact halves go
// to the even neighbour, so 12.5 gives 12 but 13.5 gives 14.
TEST(ParseId3v1Year, PlainDecimalNumbersOnlyRoundedHalfToEven) {
    struct Case {
        std::string Field;
        int Year;
    };
    // The field with a leading NUL is spelled as single characters because "\003" in a literal
    // would be one octal escape. It yields 0 since nothing precedes the NUL, while "03\0\0" yields
    // 3. Exponents, hex prefixes, commas, currency signs, inner blanks and tabs each turn the
    // field into 0, even where digits come first, as in "19a9".
    const std::vector<Case> cases = {
        {"1999", 1999}, {"0000", 0},      {" 99 ", 99},   {"0099", 99},
        {"9999", 9999}, {"-12 ", -12},    {"-999", -999}, {"+7  ", 7},
        {"    ", 0},    {"\0\0\0\0"s, 0}, {"03\0\0"s, 3}, {{'\0', '0', '3', '\0'}, 0},
        {"12.5", 12},   {"13.5", 14},     {"1.51", 2},    {"2.49", 2},
        {"-1.5", -2},   {"0.5 ", 0},      {"-0.5", 0},    {"5.  ", 5},
        {".5  ", 0},    {".6  ", 1},      {"19a9", 0},    {"9 9 ", 0},
        {"1E03", 0},    {"1e3 ", 0},      {"&H10", 0},    {"0x1F", 0},
        {"1,50", 0},    {"$12 ", 0},      {"1.2.", 0},    {"-   ", 0},
        {" .  ", 0},    {"- 5 ", 0},      {"\t12\t", 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ParseId3v1Year(c.Field), c.Year) << "year field \"" << c.Field << "\"";
    }
}

TEST(RenderId3v1Block, LaysOutEveryFieldPaddedWithNuls) {
    const Id3v1Fields fields{.Song = "Song",
                             .Artist = "Artist",
                             .Album = "Album",
                             .Year = 2003,
                             .Comment = "Comment",
                             .SongNumber = 0,
                             .Genre = 17};
    const std::string expected = Bytes({.Song = "Song",
                                        .Artist = "Artist",
                                        .Album = "Album",
                                        .Year = "2003",
                                        .CommentArea = "Comment",
                                        .Genre = 17});
    // Comparing the whole block also covers the marker and the padding between fields, which the
    // slice comparisons further down do not look at.
    EXPECT_EQ(ToString(RenderId3v1Block(fields)), expected);
}

TEST(RenderId3v1Block, TrackNumberTakesTheLastTwoCommentBytes) {
    const std::string comment30 = Repeat("0123456789", 3);
    struct Case {
        int SongNumber;
        std::string CommentArea;
    };
    // With track 5 the comment keeps characters 0 to 27, followed by a NUL and the byte 5. A
    // number outside 1 to 255 leaves the full 30 characters in place, so an unusable track number
    // costs no comment text.
    const std::vector<Case> cases = {
        {5, comment30.substr(0, 28) + '\0' + '\x05'},
        {255, comment30.substr(0, 28) + '\0' + '\xFF'},
        {0, comment30},
        {256, comment30},  // beyond a byte: no track number rather than a wrong one
        {-1, comment30},
    };
    for (const Case& c : cases) {
        // Designated initializers do not allow an implicit narrowing of a variable int, so the
        // table value is cast explicitly; the values in the table fit 16 bits.
        Id3v1Fields fields{.Comment = comment30,
                           .SongNumber = static_cast<std::int16_t>(c.SongNumber)};
        EXPECT_EQ(ToString(RenderId3v1Block(fields)).substr(97, 30), c.CommentArea)
            << "SongNumber " << c.SongNumber;
    }
}

TEST(RenderId3v1Block, YearDigitsOnlyFor1To9999) {
    struct Case {
        int Year;
        std::string Field;
    };
    // Years are padded with zeros to four digits, so 99 becomes "0099". Outside 1 to 9999 the
    // field is four NULs, not "0000" and not a cut-off number: 10000 needs five digits, and -12 is
    // dropped although the parser can return it.
    const std::vector<Case> cases = {
        {99, "0099"},     {2003, "2003"},     {9999, "9999"},       {1, "0001"},
        {0, "\0\0\0\0"s}, {-12, "\0\0\0\0"s}, {10000, "\0\0\0\0"s}, {32767, "\0\0\0\0"s},
    };
    for (const Case& c : cases) {
        const Id3v1Fields fields{.Year = static_cast<std::int16_t>(c.Year)};
        EXPECT_EQ(ToString(RenderId3v1Block(fields)).substr(93, 4), c.Field) << "Year " << c.Year;
    }
}

TEST(RenderId3v1Block, GenreOutsideAByteIsWrittenAsNoGenre) {
    struct Case {
        int Genre;
        unsigned char Byte;
    };
    // Keeping just the low byte would turn 256 into 0 and 273 into 17, both of which are real
    // genres. Out-of-range values must become 255 instead.
    const std::vector<Case> cases = {{0, 0},     {17, 17},   {200, 200}, {255, 255},
                                     {256, 255}, {273, 255}, {-1, 255},  {-32768, 255}};
    for (const Case& c : cases) {
        const Id3v1Fields fields{.Genre = static_cast<std::int16_t>(c.Genre)};
        EXPECT_EQ(static_cast<unsigned char>(RenderId3v1Block(fields)[127]), c.Byte)
            << "Genre " << c.Genre;
    }
}

TEST(RenderId3v1Block, TextIsLatin1OneByteACharacterAndCutToItsField) {
    struct Case {
        std::string Text;
        std::string Field;
    };
    // Conversion to Latin-1 comes before the cut, so the limit of 30 counts characters: 31 times
    // "é" is 62 bytes of UTF-8 but gives 30 bytes of 0xE9. A character outside Latin-1 becomes a
    // single "?", however many UTF-8 bytes it has. After 29 letters only the first of two euro
    // signs still fits.
    const std::vector<Case> cases = {
        {"Café Müller Straße",
         "Caf\xE9 M\xFCller Stra\xDF"
         "e"},
        {"Ωmega €5", "?mega ?5"},
        {Repeat("é", 31), Repeat("\xE9", 30)},
        {Repeat("x", 29) + "€€", Repeat("x", 29) + "?"},
        {"ends with blanks  ", "ends with blanks  "},  // kept as given, never padded with blanks
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("text \"" + c.Text + "\"");
        const std::string block = ToString(RenderId3v1Block({.Song = c.Text}));
        std::string expected = c.Field;
        // The table lists only the visible text; the rest of the 30-byte field has to be NULs.
        expected.resize(30, '\0');
        EXPECT_EQ(block.substr(3, 30), expected);
    }
}

TEST(RenderId3v1Block, RoundTripsThroughParse) {
    // The values are picked to survive both directions: text within Latin-1 and its field, a year
    // the field can show, and a genre within a byte. A comment next to a track number has at most
    // 28 characters, while one of 30 needs SongNumber 0.
    const std::vector<Id3v1Fields> cases = {
        {},
        {.Song = "Straße",
         .Artist = "Ünal",
         .Album = "Été",
         .Year = 1999,
         .Comment = Repeat("k", 28),
         .SongNumber = 12,
         .Genre = 125},
        {.Song = Repeat("s", 30),
         .Artist = Repeat("a", 30),
         .Album = Repeat("b", 30),
         .Year = 1,
         .Comment = Repeat("c", 30),
         .SongNumber = 0,
         .Genre = 0},
    };
    for (const Id3v1Fields& fields : cases) {
        SCOPED_TRACE("Song \"" + fields.Song + "\"");
        const auto parsed = ParseId3v1Block(RenderId3v1Block(fields));
        ASSERT_TRUE(parsed);
        EXPECT_EQ(parsed->Song, fields.Song);
        EXPECT_EQ(parsed->Artist, fields.Artist);
        EXPECT_EQ(parsed->Album, fields.Album);
        EXPECT_EQ(parsed->Year, fields.Year);
        EXPECT_EQ(parsed->Comment, fields.Comment);
        EXPECT_EQ(parsed->SongNumber, fields.SongNumber);
        EXPECT_EQ(parsed->Genre, fields.Genre);
    }
}

}  // namespace
}  // namespace korvalin
