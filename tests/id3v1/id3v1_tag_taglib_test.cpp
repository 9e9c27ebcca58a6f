// Id3v1Tag against an independent reader and writer of the same block: TagLib.
#include <gtest/gtest.h>
#include <taglib/id3v1tag.h>
#include <taglib/mpegfile.h>

#include <functional>
#include <string>
#include <vector>

#include "id3v1/id3v1_tag.h"
#include "id3v1/raw_tag.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::AudioBytes;
using test::Mp3Fixture;
using test::ReadBytes;
using test::SameBytes;
using test::TagValues;
using test::WriteMp3;

std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

// The encoding must be named: TagLib otherwise takes a std::string as Latin-1, and "é" would
// arrive as two characters.
TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }
// The argument true asks for UTF-8, the encoding of the expected texts; by default to8Bit returns
// Latin-1.
std::string Utf8(const TagLib::String& text) { return text.to8Bit(true); }

// Every field of an ID3v1 tag, as one reader or the other sees it.
struct Values {
    // The order of the members matters, because the test tables and both readers fill this struct
    // by position.
    std::string Song;
    std::string Artist;
    std::string Album;
    int Year = 0;
    std::string Comment;
    int SongNumber = 0;
    // 255 stands for no genre; 0 would mean "Blues".
    int Genre = 255;
};

std::string Describe(const Values& v) {
    return "\"" + v.Song + "\" / \"" + v.Artist + "\" / \"" + v.Album + "\" / " +
           std::to_string(v.Year) + " / \"" + v.Comment + "\" / track " +
           std::to_string(v.SongNumber) + " / genre " + std::to_string(v.Genre);
}

void ExpectSame(const Values& actual, const Values& expected) {
    EXPECT_EQ(actual.Song, expected.Song);
    EXPECT_EQ(actual.Artist, expected.Artist);
    EXPECT_EQ(actual.Album, expected.Album);
    EXPECT_EQ(actual.Year, expected.Year);
    EXPECT_EQ(actual.Comment, expected.Comment);
    EXPECT_EQ(actual.SongNumber, expected.SongNumber);
    EXPECT_EQ(actual.Genre, expected.Genre);
}

// The file's ID3v1 tag as TagLib reads it; nothing when it finds none.
std::optional<Values> ReadWithTagLib(const std::string& path) {
    // The second argument skips reading the audio properties, which play no part in comparing
    // tags.
    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid() || !file.hasID3v1Tag()) return std::nullopt;
    // With false TagLib creates no tag when there is none. The pointer belongs to the file object,
    // so the values are copied out before that goes out of scope.
    const TagLib::ID3v1::Tag* tag = file.ID3v1Tag(false);
    return Values{Utf8(tag->title()),
                  Utf8(tag->artist()),
                  Utf8(tag->album()),
                  static_cast<int>(tag->year()),
                  Utf8(tag->comment()),
                  static_cast<int>(tag->track()),
                  static_cast<int>(tag->genreNumber())};
}

// A failed ASSERT leaves only this helper, not the calling test, which then goes on and reads the
// file as it is.
void WriteWithTagLib(const std::string& path, const Values& v) {
    TagLib::MPEG::File file(path.c_str(), false);
    ASSERT_TRUE(file.isValid());
    // Here true makes TagLib create the tag when the file has none, so the setters always have a
    // target.
    TagLib::ID3v1::Tag* tag = file.ID3v1Tag(true);
    tag->setTitle(Utf8(v.Song));
    tag->setArtist(Utf8(v.Artist));
    tag->setAlbum(Utf8(v.Album));
    tag->setYear(static_cast<unsigned>(v.Year));
    tag->setComment(Utf8(v.Comment));
    tag->setTrack(static_cast<unsigned>(v.SongNumber));
    tag->setGenreNumber(static_cast<unsigned>(v.Genre));
    // Only the ID3v1 tag is written. StripNone leaves other tags in the file and DoNotDuplicate
    // keeps TagLib from copying values between tag types; the ID3v2 version has no effect in this
    // call.
    ASSERT_TRUE(file.save(TagLib::MPEG::File::ID3v1, TagLib::File::StripNone, TagLib::ID3v2::v3,
                          TagLib::File::DoNotDuplicate));
}

// Binding by FileName already reads the tag, so no call of Read is needed. The check is an EXPECT
// because GoogleTest's ASSERT macros work only in functions returning void.
Values ReadWithId3v1Tag(const std::string& path) {
    Id3v1Tag tag;
    tag.FileName(path);
    EXPECT_TRUE(tag.HasTag()) << "no tag found in " << path;
    return {tag.Song(),    tag.Artist(),     tag.Album(), tag.Year(),
            tag.Comment(), tag.SongNumber(), tag.Genre()};
}

// Exactly as long as the comment field, so a track number has to cost its last two characters.
const std::string comment30 = Repeat("0123456789", 3);

class Id3v1TagWithTagLib : public ::testing::Test {
  protected:
    test::TempDir dir_;
};

// Fills an untagged file through Id3v1Tag and compares what TagLib finds in it, so a layout
// mistake shared by our own reader and writer would still show up.
TEST_F(Id3v1TagWithTagLib, TagLibReadsWhatWeWrite) {
    struct Case {
        Values Written;
        Values Read;
    };
    const std::vector<Case> cases = {
        {{"Café", "Müller", "Straße", 1999, "Größe", 7, 17},
         {"Café", "Müller", "Straße", 1999, "Größe", 7, 17}},
        {{"No track", "A", "B", 0, comment30, 0, 255},
         {"No track", "A", "B", 0, comment30, 0, 255}},
        {{"Track", "A", "B", 2024, comment30, 12, 125},
         {"Track", "A", "B", 2024, comment30.substr(0, 28), 12, 125}},
        {{"Track 255", "", "", 1, "", 255, 0}, {"Track 255", "", "", 1, "", 255, 0}},
        {{Repeat("é", 30), Repeat("ß", 30), Repeat("Ü", 30), 9999, "", 0, 80},
         {Repeat("é", 30), Repeat("ß", 30), Repeat("Ü", 30), 9999, "", 0, 80}},
        {{"Ωmega", "日本", "€", 2000, "", 0, 1}, {"?mega", "??", "?", 2000, "", 0, 1}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("written: " + Describe(c.Written));
        const std::string path = dir_ / "ours.mp3";
        WriteMp3(path);
        const std::string audio = AudioBytes(path);
        Id3v1Tag tag;
        // Binding comes before the setters because it reads the file's tag into the fields and
        // could replace values set earlier.
        tag.FileName(path);
        tag.Song(c.Written.Song);
        tag.Artist(c.Written.Artist);
        tag.Album(c.Written.Album);
        tag.Year(c.Written.Year);
        tag.Comment(c.Written.Comment);
        tag.SongNumber(c.Written.SongNumber);
        tag.Genre(c.Written.Genre);
        ASSERT_TRUE(tag.Save());
        const std::optional<Values> read = ReadWithTagLib(path);
        ASSERT_TRUE(read) << "TagLib finds no ID3v1 tag";
        ExpectSame(*read, c.Read);
        // Saving may add the tag block but must leave the audio as it was before.
        EXPECT_TRUE(SameBytes(AudioBytes(path), audio));
    }
}

TEST_F(Id3v1TagWithTagLib, WeReadWhatTagLibWrites) {
    struct Case {
        Values Written;
        Values Read;
    };
    // TagLib always writes the ID3v1.1 layout, so a comment never keeps more
    // than 28 characters, track number or not.
    const std::vector<Case> cases = {
        {{"Café", "Müller", "Straße", 1999, "Größe", 7, 17},
         {"Café", "Müller", "Straße", 1999, "Größe", 7, 17}},
        {{"No track", "A", "B", 0, comment30, 0, 255},
         {"No track", "A", "B", 0, comment30.substr(0, 28), 0, 255}},
        {{"Track", "A", "B", 2024, comment30, 12, 125},
         {"Track", "A", "B", 2024, comment30.substr(0, 28), 12, 125}},
        {{Repeat("é", 30), Repeat("ß", 30), Repeat("Ü", 30), 9999, "", 255, 0},
         {Repeat("é", 30), Repeat("ß", 30), Repeat("Ü", 30), 9999, "", 255, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("written by TagLib: " + Describe(c.Written));
        const std::string path = dir_ / "taglib.mp3";
        WriteMp3(path);
        WriteWithTagLib(path, c.Written);
        ExpectSame(ReadWithId3v1Tag(path), c.Read);
    }
}

// Starts with both tag types in one file, then changes and removes only the ID3v1 tag through the
// same bound object. The ID3v2 tag and the audio have to come through both steps unchanged.
TEST_F(Id3v1TagWithTagLib, ChangingATagLibTagKeepsOneTagAndTheOtherTag) {
    const std::string path = dir_ / "both.mp3";
    WriteMp3(path, Mp3Fixture{.Id3v1 = TagValues{"Old Artist", "Old Song", "Old Album"},
                              .Id3v2 = TagValues{"V2 Artist", "V2 Song", "V2 Album"}});
    const std::string audio = AudioBytes(path);
    // An overwritten tag leaves the length as it is, while an appended one would add 128 bytes.
    // TagLib's view alone would not show an old block left in front of the new one.
    const std::size_t length = ReadBytes(path).size();

    Id3v1Tag tag;
    tag.FileName(path);
    ASSERT_TRUE(tag.HasTag());
    EXPECT_EQ(tag.Artist(), "Old Artist");
    EXPECT_EQ(tag.Song(), "Old Song");
    EXPECT_EQ(tag.Album(), "Old Album");
    tag.Song("New Song");
    ASSERT_TRUE(tag.Save());

    EXPECT_EQ(ReadBytes(path).size(), length) << "the tag was appended instead of overwritten";
    const std::optional<Values> read = ReadWithTagLib(path);
    ASSERT_TRUE(read);
    EXPECT_EQ(read->Song, "New Song");
    // Only the song was set, so the artist shows that Save writes back the fields read at binding
    // instead of blanking them.
    EXPECT_EQ(read->Artist, "Old Artist");
    EXPECT_EQ(test::ReadId3v2WithTagLib(path).Song, "V2 Song");
    EXPECT_TRUE(SameBytes(AudioBytes(path), audio));

    ASSERT_TRUE(tag.RemoveTag());
    // The optional has to be empty: a block that was merely blanked would still count as a tag.
    EXPECT_FALSE(ReadWithTagLib(path)) << "TagLib still finds an ID3v1 tag";
    EXPECT_EQ(test::ReadId3v2WithTagLib(path).Song, "V2 Song");
    EXPECT_TRUE(SameBytes(AudioBytes(path), audio));
}

}  // namespace
}  // namespace korvalin
