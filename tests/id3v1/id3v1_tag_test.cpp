/*
 * Exercises Id3v1Tag as its callers use it: binding to a file, changing fields, saving, removing
 * and reading again. Most tests write a small file, bind a tag object to it with FileName and
 * compare both the object's state and the exact bytes left on disk. The Id3v1TagFields tests need
 * no file and check how the setters trim, limit or refuse values. Throughout, the fields, the
 * binding and HasTag are separate state: clearing, rebinding or removing may change one and leave
 * the others alone.
 */
#include "id3v1/id3v1_tag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "id3v1/id3v1_tag_fixture.h"
#include "id3v1/raw_tag.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

using namespace std::string_literals;
using namespace id3v1_tag_test;
using test::AudioLike;
using test::Bytes;
using test::RawTag;
using test::ReadBytes;
using test::SameBytes;
using test::WriteBytes;

// Without a file the operations answer false instead of raising, so a caller may try them before
// binding.
TEST_F(Id3v1TagTest, NewObjectIsClearedAndUnbound) {
    Id3v1Tag tag;
    ExpectCleared(tag);
    EXPECT_EQ(tag.GenreName(), "");
    EXPECT_EQ(tag.FileName(), "");
    EXPECT_FALSE(tag.FileExists());
    EXPECT_FALSE(tag.ReadOnly());
    EXPECT_FALSE(tag.HasTag());
    EXPECT_FALSE(tag.Read());
    EXPECT_FALSE(tag.Save());
    EXPECT_FALSE(tag.RemoveTag());
}

TEST_F(Id3v1TagTest, ClearResetsTheFieldsButKeepsTheBinding) {
    const std::string path = MakeFile("a.mp3", AudioLike(500) + Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    tag.SongNumber(3);
    tag.Clear();
    ExpectCleared(tag);
    EXPECT_EQ(tag.FileName(), path);
    EXPECT_TRUE(tag.FileExists());
    // HasTag tells what was found in the file, so clearing the fields in memory does not change
    // it.
    EXPECT_TRUE(tag.HasTag());
}

TEST(Id3v1TagFields, TextIsTrimmedOfBlanksAndCutTo30Characters) {
    struct Case {
        std::string Value;
        std::string Stored;
    };
    const std::string letters40 = Repeat("abcdefghij", 4);
    // Blanks are trimmed before the cut. The first row has two blanks in front of 40 letters and
    // keeps 30 letters; cutting first would leave only 28. The limit counts characters, and "日" is
    // stored as it is although the block cannot hold it, since the conversion to Latin-1 happens
    // only on writing.
    const std::vector<Case> cases = {
        {"  " + letters40 + "  ", letters40.substr(0, 30)},
        {"   Spaced   out  ", "Spaced   out"},
        {"\tTabbed\t", "\tTabbed\t"},        // only blanks are trimmed
        {Repeat("é", 31), Repeat("é", 30)},  // characters, not bytes
        {Repeat("x", 29) + "日本", Repeat("x", 29) + "日"},
        {"    ", ""},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("value \"" + c.Value + "\"");
        Id3v1Tag tag;
        tag.Song(c.Value);
        tag.Artist(c.Value);
        tag.Album(c.Value);
        tag.Comment(c.Value);
        EXPECT_EQ(tag.Song(), c.Stored);
        EXPECT_EQ(tag.Artist(), c.Stored);
        EXPECT_EQ(tag.Album(), c.Stored);
        EXPECT_EQ(tag.Comment(), c.Stored);
    }
}

// Both setters check the full int before storing it in a narrower form, so a large value cannot
// wrap into a plausible one. The limits differ: 256 is still a valid year but already too large
// for a track number, which has one byte in the block.
TEST(Id3v1TagFields, YearAndSongNumberOutOfRangeAreStoredAsZero) {
    struct Case {
        int Value;
        int Year;
        int SongNumber;
    };
    const std::vector<Case> cases = {
        {0, 0, 0},     {1, 1, 1},  {255, 255, 255}, {256, 256, 0}, {9999, 9999, 0},
        {10000, 0, 0}, {-1, 0, 0}, {-32768, 0, 0},  {70000, 0, 0},  // 70000 would wrap to 4464
        {65537, 0, 0},                                              // would wrap to 1
    };
    for (const Case& c : cases) {
        Id3v1Tag tag;
        tag.Year(c.Value);
        tag.SongNumber(c.Value);
        EXPECT_EQ(tag.Year(), c.Year) << "Year written as " << c.Value;
        EXPECT_EQ(tag.SongNumber(), c.SongNumber) << "SongNumber written as " << c.Value;
    }
}

TEST(Id3v1TagFields, GenreAndItsName) {
    struct Case {
        std::int32_t Genre;
        std::string Name;
    };
    // Genre keeps a 16-bit value exactly as given, even one that a byte cannot hold. Only codes 0
    // to 125 have a name; the others give an empty one instead of an error.
    const std::vector<Case> cases = {
        {0, "Blues"},        {17, "Rock"}, {67, "Psychadelic"}, {123, "A capella"},
        {125, "Dance Hall"}, {126, ""},    {255, ""},           {-1, ""},
        {32767, ""},         {-32768, ""}};
    for (const Case& c : cases) {
        Id3v1Tag tag;
        tag.Genre(c.Genre);
        EXPECT_EQ(tag.Genre(), c.Genre);
        EXPECT_EQ(tag.GenreName(), c.Name) << "Genre " << c.Genre;
    }
}

TEST(Id3v1TagFields, GenreBeyond16BitsRaisesOverflowAndKeepsTheOldValue) {
    // The first two values lie just outside the 16-bit range on either side, so an off-by-one in
    // the range check would show.
    for (const std::int32_t value : {32768, -32769, 2147483647}) {
        Id3v1Tag tag;
        tag.Genre(42);
        try {
            tag.Genre(value);
            ADD_FAILURE() << "Genre " << value << " was accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, errors::Overflow) << "Genre " << value;
        }
        // The range check has to come before the assignment, so that a refused value leaves the
        // object as it was.
        EXPECT_EQ(tag.Genre(), 42) << "after Genre " << value;
    }
}

TEST_F(Id3v1TagTest, BindingReadsTheTagAtOnce) {
    const std::string path = MakeFile("tagged.mp3", AudioLike(1000) + Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    EXPECT_EQ(tag.FileName(), path);
    EXPECT_TRUE(tag.FileExists());
    EXPECT_FALSE(tag.ReadOnly());
    EXPECT_TRUE(tag.HasTag());
    // The track number is 0 because "Old Comment" is short: NUL padding fills the rest of the
    // comment area, including the byte that would hold the number.
    ExpectFields(tag, "Old Song", "Old Artist", "Old Album", 1987, "Old Comment", 0, 17);
    EXPECT_EQ(tag.GenreName(), "Rock");
}

// Read must go back to the file each time. The three parts catch a stale copy after binding, after
// Save and after RemoveTag; binding again before the second and third part makes each start from a
// fresh binding.
TEST_F(Id3v1TagTest, ReadGivesWhatTheFileHoldsNotWhatWasSetOrHeldBefore) {
    const std::string path = MakeFile("tagged.mp3", AudioLike(1000) + Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    tag.Song("Unsaved");
    EXPECT_TRUE(tag.Read());
    EXPECT_EQ(tag.Song(), "Old Song") << "Read right after binding kept a value never saved";

    tag.FileName(path);
    tag.Song("Saved");
    ASSERT_TRUE(tag.Save());
    // Clearing first makes sure that "Saved" can only come from the file, not from the value still
    // held in the field.
    tag.Clear();
    EXPECT_TRUE(tag.Read());
    EXPECT_EQ(tag.Song(), "Saved") << "Read after Save gave the tag found at binding";

    tag.FileName(path);
    ASSERT_TRUE(tag.RemoveTag());
    EXPECT_FALSE(tag.Read()) << "Read after RemoveTag still found a tag";
}

TEST_F(Id3v1TagTest, NamesThatCannotBeReadUnbindAndKeepTheOldFields) {
    const std::string tagged = MakeFile("tagged.mp3", AudioLike(1000) + Bytes(oldTag_));
    std::vector<std::string> names = {"", "    ", dir_ / "missing.mp3", dir_.Path()};
#ifndef _WIN32
    // A FIFO exists as a name, but opening it for reading would normally block until a writer
    // appears. The test would then hang rather than fail, so such names must be recognised as not
    // being regular files.
    const std::string fifo = dir_ / "fifo.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    names.push_back(fifo);
    names.push_back("/dev/null");
#endif
    for (const std::string& name : names) {
        SCOPED_TRACE("name \"" + name + "\"");
        Id3v1Tag tag;
        // The object is bound to a tagged file first, so that there are old fields and a binding
        // to lose.
        tag.FileName(tagged);
        tag.FileName(name);
        EXPECT_EQ(tag.FileName(), "");
        EXPECT_FALSE(tag.FileExists());
        EXPECT_FALSE(tag.ReadOnly());
        // A failed binding drops the name but neither the fields nor HasTag, which still describe
        // the previous file. Only the Read below, which has no file to read, resets them and
        // returns false.
        EXPECT_TRUE(tag.HasTag());
        EXPECT_EQ(tag.Song(), "Old Song");
        EXPECT_EQ(tag.Artist(), "Old Artist");
        EXPECT_FALSE(tag.Read());
        ExpectCleared(tag);
        EXPECT_FALSE(tag.HasTag());
        EXPECT_FALSE(tag.Save());
    }
}

TEST_F(Id3v1TagTest, FilesShorterThanABlockAreNeverTagged) {
    const std::string block = Bytes(oldTag_);
    // 127 is one byte short of a block, and 0 checks the empty file. The content starts like a
    // tag, so the length has to be tested before the marker.
    for (const std::size_t size : {0u, 1u, 127u}) {
        SCOPED_TRACE(std::to_string(size) + " bytes");
        const std::string content = block.substr(0, size);  // begins with "TAG" all the same
        const std::string path = MakeFile("short.mp3", content);
        Id3v1Tag tag;
        tag.FileName(path);
        EXPECT_TRUE(tag.FileExists());
        EXPECT_FALSE(tag.HasTag());
        EXPECT_FALSE(tag.Read());
        tag.Song("New");
        // Save refuses such a file instead of appending to it, and the bytes stay as they were.
        EXPECT_FALSE(tag.Save());
        EXPECT_FALSE(tag.HasTag());
        EXPECT_TRUE(SameBytes(ReadBytes(path), content));
    }
}

// At exactly 128 bytes the block starts at offset 0, the smallest file that can hold a tag.
// Removing it leaves an empty file, not a deleted one.
TEST_F(Id3v1TagTest, FileOfOneTagBlockIsRewrittenInPlaceAndRemovedToNothing) {
    const std::string path = MakeFile("only-tag.mp3", Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    ASSERT_TRUE(tag.HasTag());
    tag.Song("New Song");
    ASSERT_TRUE(tag.Save());
    RawTag expected = oldTag_;
    expected.Song = "New Song";
    EXPECT_TRUE(SameBytes(ReadBytes(path), Bytes(expected)));
    ASSERT_TRUE(tag.RemoveTag());
    EXPECT_TRUE(SameBytes(ReadBytes(path), ""));
}

TEST_F(Id3v1TagTest, SaveAppendsWhenTheLastBlockIsNoTag) {
    struct Case {
        std::string Name;
        std::string Content;
    };
    // The first row is just long enough to hold a block but has no marker, so length alone must
    // not count as a tag. In the last row the lower-case block is treated as audio: it stays in
    // the file, and the new block follows it.
    const std::vector<Case> cases = {
        {"128 bytes of audio", AudioLike(128)},
        {"audio", AudioLike(5000)},
        {"lower-case marker", AudioLike(500) + Bytes({.Marker = "tag", .Song = "Lower"})},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = MakeFile("untagged.mp3", c.Content);
        Id3v1Tag tag;
        tag.FileName(path);
        EXPECT_FALSE(tag.HasTag());
        ExpectCleared(tag);
        tag.Song("New");
        ASSERT_TRUE(tag.Save());
        EXPECT_TRUE(tag.HasTag());
        EXPECT_TRUE(SameBytes(ReadBytes(path), c.Content + Bytes({.Song = "New"})));
    }
}

TEST_F(Id3v1TagTest, SaveOverwritesAnExistingTagInPlace) {
    const std::string audio = AudioLike(3000);
    const std::string path = MakeFile("tagged.mp3", audio + Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    tag.Artist("New Artist");
    ASSERT_TRUE(tag.Save());
    // The first Save must leave the object knowing that the file ends in a tag; otherwise the
    // second would append another block.
    ASSERT_TRUE(tag.Save());  // twice: still one block
    RawTag expected = oldTag_;
    expected.Artist = "New Artist";
    // Only the artist was set, so the other fields must be written back as they were read.
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio + Bytes(expected)));
}

TEST_F(Id3v1TagTest, TrackNumberShortensTheCommentToWhatIsWritten) {
    const std::string comment30 = Repeat("0123456789", 3);
    const std::string audio = AudioLike(1000);
    const std::string path = MakeFile("track.mp3", audio);
    Id3v1Tag tag;
    tag.FileName(path);
    tag.Song("S");
    tag.Artist("A");
    tag.Album("B");
    tag.Year(2003);
    tag.Genre(125);
    tag.Comment(comment30);
    tag.SongNumber(5);
    ASSERT_TRUE(tag.Save());
    // After Save the object holds what the file holds: the two characters that gave way to the
    // track number are gone from the field as well.
    EXPECT_EQ(tag.Comment(), comment30.substr(0, 28));
    const RawTag withTrack{.Song = "S",
                           .Artist = "A",
                           .Album = "B",
                           .Year = "2003",
                           .CommentArea = comment30.substr(0, 28) + '\0' + '\x05',
                           .Genre = 125};
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio + Bytes(withTrack)));

    tag.SongNumber(0);
    // The comment has to be set again, because resetting the track number does not bring back the
    // two characters lost in the first Save.
    tag.Comment(comment30);
    ASSERT_TRUE(tag.Save());
    EXPECT_EQ(tag.Comment(), comment30);
    RawTag withoutTrack = withTrack;
    withoutTrack.CommentArea = comment30;
    // The audio is followed by one block only, so the second Save replaced the first tag.
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio + Bytes(withoutTrack)));
}

TEST_F(Id3v1TagTest, YearReadFromTheFileAndWrittenBack) {
    struct Case {
        std::string Field;
        int Year;
        std::string Written;
    };
    // Saving without any change still rewrites the year in its standard form: " 99 " is read as 99
    // and written as "0099", and "12.5" becomes "0012". A year of -12 can be read but not written,
    // so its field ends up as NULs, just like that of an unreadable year.
    const std::vector<Case> cases = {
        {"1999", 1999, "1999"},    {"0000", 0, "\0\0\0\0"s},      {" 99 ", 99, "0099"},
        {"-12", -12, "\0\0\0\0"s}, {"03\0\0"s, 3, "0003"},        {"12.5", 12, "0012"},
        {"19x9", 0, "\0\0\0\0"s},  {"\0\0\0\0"s, 0, "\0\0\0\0"s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("year field \"" + c.Field + "\"");
        const std::string path = MakeFile("year.mp3", AudioLike(300) + Bytes({.Year = c.Field}));
        Id3v1Tag tag;
        tag.FileName(path);
        EXPECT_EQ(tag.Year(), c.Year);
        ASSERT_TRUE(tag.Save());
        EXPECT_EQ(LastBlock(ReadBytes(path)).substr(93, 4), c.Written);
    }
}

TEST_F(Id3v1TagTest, GenreByteWritten) {
    struct Case {
        std::function<void(Id3v1Tag&)> Set;
        unsigned char Byte;
        std::string What;
    };
    // Each row acts on an object already bound to an untagged file. 273 must not be reduced to its
    // low byte, since 273 - 256 = 17 would be written as "Rock".
    const std::vector<Case> cases = {
        {[](Id3v1Tag&) {}, 255, "a new object"},
        {[](Id3v1Tag& tag) { tag.Clear(); }, 255, "a cleared object"},
        {[](Id3v1Tag& tag) { tag.Genre(0); }, 0, "Genre 0"},
        {[](Id3v1Tag& tag) { tag.Genre(200); }, 200, "Genre 200"},
        {[](Id3v1Tag& tag) { tag.Genre(273); }, 255, "Genre 273"},
        {[](Id3v1Tag& tag) { tag.Genre(-5); }, 255, "Genre -5"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.What);
        const std::string path = MakeFile("genre.mp3", AudioLike(300));
        Id3v1Tag tag;
        tag.FileName(path);
        c.Set(tag);
        ASSERT_TRUE(tag.Save());
        // The genre is the last byte of the block and so of the file. The cast is needed because a
        // char of 0xFF may compare as -1 rather than 255.
        EXPECT_EQ(static_cast<unsigned char>(ReadBytes(path).back()), c.Byte);
    }
}

TEST_F(Id3v1TagTest, RemoveTagCutsTheBlockOnceAndKeepsTheFields) {
    const std::string audio = AudioLike(2000);
    const std::string path = MakeFile("remove.mp3", audio + Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    ASSERT_TRUE(tag.RemoveTag());
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio));
    EXPECT_FALSE(tag.HasTag());
    // Removing the tag changes the file and HasTag, not the fields. They stay until Read finds no
    // tag and clears them, as checked at the end.
    ExpectFields(tag, "Old Song", "Old Artist", "Old Album", 1987, "Old Comment", 0, 17);

    // A second removal must notice that the tag is gone; cutting 128 bytes again would take them
    // from the audio.
    EXPECT_FALSE(tag.RemoveTag());
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio));
    EXPECT_FALSE(tag.Read());
    ExpectCleared(tag);
}

// RemoveTag has to look at the file as it is now and not rely on HasTag, which was set at binding.
// Cutting a block off the 1500-byte replacement would destroy audio.
TEST_F(Id3v1TagTest, FileChangedSinceReadingIsNotCut) {
    const std::string path = MakeFile("changed.mp3", AudioLike(2000) + Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    ASSERT_TRUE(tag.HasTag());
    // The object is bound once, before the loop, so in both rounds it still remembers the tagged
    // file. The second content is shorter than a block, so there is not even a last block to
    // examine.
    for (const std::string& content : {AudioLike(1500), AudioLike(100)}) {
        SCOPED_TRACE(std::to_string(content.size()) + " bytes without a tag");
        WriteBytes(path, content);
        EXPECT_FALSE(tag.RemoveTag());
        EXPECT_TRUE(SameBytes(ReadBytes(path), content));
        // A refused removal does not update HasTag; it still shows what was found at binding.
        EXPECT_TRUE(tag.HasTag());
    }
}

}  // namespace
}  // namespace korvalin
