#include "id3v1/id3v1_tag.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <functional>
#include <string>
#include <vector>

#include "base/error.h"
#include "id3v1/raw_tag.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

using namespace std::string_literals;
using test::AudioLike;
using test::Bytes;
using test::RawTag;
using test::ReadBytes;
using test::SameBytes;
using test::WriteBytes;

std::string Repeat(std::string_view piece, int times) {
    std::string text;
    for (int i = 0; i < times; ++i) text += piece;
    return text;
}

std::string LastBlock(const std::string& bytes) {
    return bytes.size() < 128 ? std::string() : bytes.substr(bytes.size() - 128);
}

// While alive, no file of this process may grow beyond `bytes`: a write past
// the limit fails with EFBIG or is cut short at it, as on a full disk.
class FileSizeLimit {
  public:
    explicit FileSizeLimit(rlim_t bytes) {
        previousHandler_ = ::signal(SIGXFSZ, SIG_IGN);
        ok_ = ::getrlimit(RLIMIT_FSIZE, &previous_) == 0;
        rlimit limit = previous_;
        limit.rlim_cur = bytes;
        ok_ = ok_ && ::setrlimit(RLIMIT_FSIZE, &limit) == 0;
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &previous_);
        ::signal(SIGXFSZ, previousHandler_);
    }
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;
    bool Ok() const { return ok_; }

  private:
    rlimit previous_{};
    sighandler_t previousHandler_ = SIG_DFL;
    bool ok_ = false;
};

class Id3v1TagTest : public ::testing::Test {
  protected:
    // A file of `bytes` in the test's folder.
    std::string MakeFile(std::string_view name, std::string_view bytes) {
        const std::string path = dir_ / name;
        WriteBytes(path, bytes);
        return path;
    }

    const RawTag oldTag_{.Song = "Old Song",
                         .Artist = "Old Artist",
                         .Album = "Old Album",
                         .Year = "1987",
                         .CommentArea = "Old Comment",
                         .Genre = 17};
    test::TempDir dir_;
};

void ExpectFields(const Id3v1Tag& tag, const std::string& song, const std::string& artist,
                  const std::string& album, int year, const std::string& comment, int songNumber,
                  int genre) {
    EXPECT_EQ(tag.Song(), song);
    EXPECT_EQ(tag.Artist(), artist);
    EXPECT_EQ(tag.Album(), album);
    EXPECT_EQ(tag.Year(), year);
    EXPECT_EQ(tag.Comment(), comment);
    EXPECT_EQ(tag.SongNumber(), songNumber);
    EXPECT_EQ(tag.Genre(), genre);
}

void ExpectCleared(const Id3v1Tag& tag) { ExpectFields(tag, "", "", "", 0, "", 0, 255); }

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
    EXPECT_TRUE(tag.HasTag());
}

TEST(Id3v1TagFields, TextIsTrimmedOfBlanksAndCutTo30Characters) {
    struct Case {
        std::string Value;
        std::string Stored;
    };
    const std::string letters40 = Repeat("abcdefghij", 4);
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
    for (const std::int32_t value : {32768, -32769, 2147483647}) {
        Id3v1Tag tag;
        tag.Genre(42);
        try {
            tag.Genre(value);
            ADD_FAILURE() << "Genre " << value << " was accepted";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, errors::Overflow) << "Genre " << value;
        }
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
    ExpectFields(tag, "Old Song", "Old Artist", "Old Album", 1987, "Old Comment", 0, 17);
    EXPECT_EQ(tag.GenreName(), "Rock");
}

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
    tag.Clear();
    EXPECT_TRUE(tag.Read());
    EXPECT_EQ(tag.Song(), "Saved") << "Read after Save gave the tag found at binding";

    tag.FileName(path);
    ASSERT_TRUE(tag.RemoveTag());
    EXPECT_FALSE(tag.Read()) << "Read after RemoveTag still found a tag";
}

TEST_F(Id3v1TagTest, NamesThatCannotBeReadUnbindAndKeepTheOldFields) {
    const std::string tagged = MakeFile("tagged.mp3", AudioLike(1000) + Bytes(oldTag_));
    const std::string fifo = dir_ / "fifo.mp3";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    const std::vector<std::string> names = {
        "", "    ", dir_ / "missing.mp3", dir_.Path(), fifo, "/dev/null",
    };
    for (const std::string& name : names) {
        SCOPED_TRACE("name \"" + name + "\"");
        Id3v1Tag tag;
        tag.FileName(tagged);
        tag.FileName(name);
        EXPECT_EQ(tag.FileName(), "");
        EXPECT_FALSE(tag.FileExists());
        EXPECT_FALSE(tag.ReadOnly());
        EXPECT_TRUE(tag.HasTag());
        EXPECT_EQ(tag.Song(), "Old Song");
        EXPECT_EQ(tag.Artist(), "Old Artist");
        EXPECT_FALSE(tag.Read());
        ExpectCleared(tag);
        EXPECT_FALSE(tag.HasTag());
        EXPECT_FALSE(tag.Save());
    }
}

TEST_F(Id3v1TagTest, FileNamesNeedNotBeUtf8) {
    const std::string path = MakeFile("caf\xE9 \xFF.mp3", AudioLike(500));
    Id3v1Tag tag;
    tag.FileName(path);
    EXPECT_EQ(tag.FileName(), path);
    tag.Song("Café");
    ASSERT_TRUE(tag.Save());
    EXPECT_EQ(LastBlock(ReadBytes(path)), Bytes({.Song = "Caf\xE9"}));
}

TEST_F(Id3v1TagTest, FilesShorterThanABlockAreNeverTagged) {
    const std::string block = Bytes(oldTag_);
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
        EXPECT_FALSE(tag.Save());
        EXPECT_FALSE(tag.HasTag());
        EXPECT_TRUE(SameBytes(ReadBytes(path), content));
    }
}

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
    ASSERT_TRUE(tag.Save());  // twice: still one block
    RawTag expected = oldTag_;
    expected.Artist = "New Artist";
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
    EXPECT_EQ(tag.Comment(), comment30.substr(0, 28));
    const RawTag withTrack{.Song = "S",
                           .Artist = "A",
                           .Album = "B",
                           .Year = "2003",
                           .CommentArea = comment30.substr(0, 28) + '\0' + '\x05',
                           .Genre = 125};
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio + Bytes(withTrack)));

    tag.SongNumber(0);
    tag.Comment(comment30);
    ASSERT_TRUE(tag.Save());
    EXPECT_EQ(tag.Comment(), comment30);
    RawTag withoutTrack = withTrack;
    withoutTrack.CommentArea = comment30;
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio + Bytes(withoutTrack)));
}

TEST_F(Id3v1TagTest, YearReadFromTheFileAndWrittenBack) {
    struct Case {
        std::string Field;
        int Year;
        std::string Written;
    };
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
    ExpectFields(tag, "Old Song", "Old Artist", "Old Album", 1987, "Old Comment", 0, 17);

    EXPECT_FALSE(tag.RemoveTag());
    EXPECT_TRUE(SameBytes(ReadBytes(path), audio));
    EXPECT_FALSE(tag.Read());
    ExpectCleared(tag);
}

TEST_F(Id3v1TagTest, FileChangedSinceReadingIsNotCut) {
    const std::string path = MakeFile("changed.mp3", AudioLike(2000) + Bytes(oldTag_));
    Id3v1Tag tag;
    tag.FileName(path);
    ASSERT_TRUE(tag.HasTag());
    for (const std::string& content : {AudioLike(1500), AudioLike(100)}) {
        SCOPED_TRACE(std::to_string(content.size()) + " bytes without a tag");
        WriteBytes(path, content);
        EXPECT_FALSE(tag.RemoveTag());
        EXPECT_TRUE(SameBytes(ReadBytes(path), content));
        EXPECT_TRUE(tag.HasTag());
    }
}

TEST_F(Id3v1TagTest, ReadOnlyFileIsReadButNeverWritten) {
    const std::string original = AudioLike(1000) + Bytes(oldTag_);
    const std::string path = MakeFile("read-only.mp3", original);
    const std::string secret = MakeFile("unreadable.mp3", original);
    ASSERT_EQ(::chmod(dir_.Path().c_str(), 0755), 0);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);
    ASSERT_EQ(::chmod(secret.c_str(), 0), 0);

    Id3v1Tag tag;
    Id3v1Tag unreadable;
    {
        // Root may open any file for writing.
        const test::WithoutRootRights user;
        if (!user.Active()) GTEST_SKIP() << "cannot drop root rights to make a file read-only";
        tag.FileName(path);
        unreadable.FileName(secret);
    }
    EXPECT_TRUE(tag.FileExists());
    EXPECT_TRUE(tag.ReadOnly());
    EXPECT_TRUE(tag.HasTag());
    EXPECT_EQ(tag.Song(), "Old Song");
    EXPECT_FALSE(unreadable.FileExists());
    EXPECT_EQ(unreadable.FileName(), "");

    // Back with full rights the file could be written, but whether it may be
    // was decided when it was bound.
    tag.Song("New Song");
    EXPECT_FALSE(tag.Save());
    EXPECT_FALSE(tag.RemoveTag());
    EXPECT_TRUE(SameBytes(ReadBytes(path), original));
}

TEST_F(Id3v1TagTest, FailedWriteIsRaisedNotReportedAsSaved) {
    const std::string audio = AudioLike(1000);
    struct Case {
        std::string Name;
        std::string Content;
        rlim_t Limit;
        std::size_t LengthAfter;
    };
    const std::vector<Case> cases = {
        {"append refused", audio, 1000, 1000},
        // What part of an appended block did reach the file is cut off again.
        {"append cut short", audio, 1060, 1000},
        {"overwrite cut short", audio + Bytes(oldTag_), 1010, 1128},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.Name);
        const std::string path = MakeFile("full.mp3", c.Content);
        Id3v1Tag tag;
        tag.FileName(path);
        const bool hadTag = tag.HasTag();
        tag.Song("New Song");
        {
            FileSizeLimit limit(c.Limit);
            if (!limit.Ok()) GTEST_SKIP() << "cannot limit the file size";
            try {
                const bool saved = tag.Save();
                ADD_FAILURE() << "Save returned " << saved << " instead of raising";
            } catch (const Failure& failure) {
                EXPECT_EQ(failure.Record().Number, errors::FileSystem);
                EXPECT_EQ(failure.Record().Source, "ID3tag11");
                EXPECT_NE(failure.Record().Description.find(path), std::string::npos)
                    << failure.Record().Description;
            }
        }
        EXPECT_EQ(tag.HasTag(), hadTag);
        const std::string after = ReadBytes(path);
        EXPECT_EQ(after.size(), c.LengthAfter);
        EXPECT_TRUE(SameBytes(after.substr(0, audio.size()), audio)) << "the audio was touched";
    }
}

}  // namespace
}  // namespace korvalin
