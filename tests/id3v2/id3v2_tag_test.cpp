/*
 * Saves tags into generated MP3 files and checks the files afterwards, mostly through TagLib, so
 * that a mistake the writer makes alike in reading and writing still shows. The usual path is to
 * write a fixture, take a snapshot of what must survive (audio, other frames, bytes, file number
 * or time), save, and compare. The snapshots have to come before the save. Other tests feed files
 * the writer must refuse, and check the Failure raised and that nothing on disk changed. Each case
 * of a table works in its own temporary folder, except the missing-file cases, which share one.
 */
#include "id3v2/id3v2_tag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/textidentificationframe.h>

#include <algorithm>
#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "id3v2/id3v2_files.h"
#include "id3v2/id3v2_tag_checks.h"
#include "platform/file_operations.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

using namespace id3v2_tag_test;

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// A version 2.2 tag (three-letter frame ids) with a comment, before MPEG audio.
void WriteVersion22Mp3(const std::string& path, const TempDir& dir) {
    // Made just to borrow its audio; it stays in dir beside the result.
    test::WriteMp3(dir / "audio-source.mp3");
    // A version 2.2 frame header is the id and a three-byte size, high byte first, with no flags:
    // 9 bytes of data give 00 00 09.
    const auto frame = [](const std::string& id, const std::string& data) {
        const std::size_t n = data.size();
        return id + static_cast<char>(n >> 16) + static_cast<char>(n >> 8) + static_cast<char>(n) +
               data;
    };
    // The leading zero byte marks ISO-8859-1 text. Lengths are given because a literal with zero
    // bytes would otherwise be cut at the first one: 1 + 8 is 9 for the artist, and 1 + 3 + 4 + 1
    // + 12 is 21 for the comment. The 64 zeros are padding.
    const std::string body =
        frame("TP1", std::string("\0Old Band", 9)) + frame("TT2", std::string("\0Old Song", 9)) +
        frame("COM", std::string("\0engdesc\0Kept comment", 21)) + std::string(64, '\0');
    // The tag size leaves out the 10-byte header and uses seven bits per byte. Here the frames
    // take 15 + 15 + 27 bytes, 121 with the padding, so the size is 00 00 00 79; a body of 300
    // would give 00 00 02 2C.
    const std::size_t n = body.size();
    const std::string header = std::string("ID3\x02\x00\x00", 6) +
                               static_cast<char>((n >> 21) & 0x7F) +
                               static_cast<char>((n >> 14) & 0x7F) +
                               static_cast<char>((n >> 7) & 0x7F) + static_cast<char>(n & 0x7F);
    WriteBytes(path, header + body + test::AudioBytes(dir / "audio-source.mp3"));
}

// Covers text of several scripts, starting from files with no tag, one tag or both. The new values
// go into the ID3v2 tag, while an ID3v1 tag keeps its old ones.
TEST(Id3v2Tag, RoundTripsValuesAndKeepsTheAudioAndTheId3v1Tag) {
    // 190 + 7 + 3 characters, but 207 bytes in UTF-8, since each accented letter takes two; a
    // limit counted in bytes would cut it differently.
    const std::string longTitle = std::string(190, 'T') + "ÄÖÜßéèê" + "end";  // 200 characters
    ASSERT_EQ(CharCount(longTitle), 200u);
    struct Case {
        std::string name;
        Mp3Fixture start;
        TagValues values;
    };
    const TagValues old = {"Old Band", "Old Song", "Old Album"};
    const std::vector<Case> cases = {
        {"no tag, ISO-8859-1 text", {}, Plain},
        {"2.3 tag, Cyrillic", Tagged(old), {"Кино", "Группа крови", "Звезда по имени Солнце"}},
        {"2.4 tag, Japanese", Tagged(old, 4), {"坂本龍一", "戦場のメリークリスマス", "音楽図鑑"}},
        {"ID3v1 tag only, accents",
         Tagged(std::nullopt, 3, old),
         {"Beyoncé", "Crème brûlée", "Noël à Montréal"}},
        {"both tags, 200-character title", Tagged(old, 3, old), {"Nordlys", longTitle, "Best.Of"}},
        {"outside the basic plane", Tagged(old), {"Band 🎸", "Song 🎵", "𝄞 Album"}},
        {"empty values remove the frames", Tagged(old), {"", "", ""}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        test::WriteMp3(path, c.start);
        const std::string audio = test::AudioBytes(path);
        // Compared with itself later, so an ID3v1 tag that is changed shows, and so does one with
        // values that appears where none was.
        const TagValues id3v1 = test::ReadId3v1WithTagLib(path);

        EXPECT_EQ(SaveWithWriter(path, c.values), Id3v2Tag::Saved::Written);

        ExpectValues(test::ReadId3v2WithTagLib(path), c.values, "read by TagLib");
        // A fresh writer reads the file, so this checks its own decoding as well as TagLib's.
        ExpectValues(ReadWithWriter(path), c.values, "read back");
        EXPECT_EQ(test::AudioBytes(path), audio) << "audio changed";
        ExpectValues(test::ReadId3v1WithTagLib(path), id3v1, "ID3v1 tag");
    }
}

// The expected version is 4 only for a file that starts as 2.4; without a tag, or from 2.2, the
// writer makes a 2.3 tag. In-place and growing saves are both tried, as each has to keep the
// version.
TEST(Id3v2Tag, KeepsTheVersionOfA23Or24TagAndWritesOthersAs23) {
    const std::string longSong(5000, 's');  // more than any padding: the tag must grow
    struct Case {
        std::string name;
        // Takes the folder too, because the 2.2 file needs a place for its audio source.
        std::function<void(const std::string&, const TempDir&)> write;
        TagValues values;
        int version;
    };
    // The inner lambda copies the fixture, since it runs after this call has returned.
    const auto fixture = [](Mp3Fixture f) {
        return [f](const std::string& path, const TempDir&) { test::WriteMp3(path, f); };
    };
    const std::vector<Case> cases = {
        {"no tag", fixture({}), Plain, 3},
        {"2.3, in place", fixture(Tagged(TagValues{"a", "b", "c"})), Plain, 3},
        {"2.3, growing", fixture(Tagged(TagValues{"a", "b", "c"})), {"a", longSong, "c"}, 3},
        {"2.4, in place", fixture(Tagged(TagValues{"a", "b", "c"}, 4)), Plain, 4},
        {"2.4, growing", fixture(Tagged(TagValues{"a", "b", "c"}, 4)), {"a", longSong, "c"}, 4},
        {"2.2", WriteVersion22Mp3, Plain, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        c.write(path, dir);
        const std::string audio = test::AudioBytes(path);

        EXPECT_EQ(SaveWithWriter(path, c.values), Id3v2Tag::Saved::Written);

        EXPECT_EQ(test::Id3v2Version(path), c.version);
        ExpectValues(test::ReadId3v2WithTagLib(path), c.values, "read by TagLib");
        EXPECT_EQ(test::AudioBytes(path), audio) << "audio changed";
    }
}

// The three-letter frames have to be rewritten under four-letter ids. The comment, which the
// writer has no setter for in these tests, shows whether frames beyond the three values come
// along.
TEST(Id3v2Tag, Version22FramesAreCarriedIntoTheVersion23Tag) {
    TempDir dir;
    const std::string path = dir / "old.mp3";
    WriteVersion22Mp3(path, dir);
    // The album is empty because the 2.2 fixture has no album frame.
    ExpectValues(ReadWithWriter(path), {"Old Band", "Old Song", ""}, "version 2.2 read");

    EXPECT_EQ(SaveWithWriter(path, {"Old Band", "New Song", "Album"}), Id3v2Tag::Saved::Written);

    // The second argument turns off reading of the audio properties, which this check does not
    // need.
    TagLib::MPEG::File file(path.c_str(), false);
    ASSERT_TRUE(file.hasID3v2Tag());
    EXPECT_EQ(file.ID3v2Tag()->header()->majorVersion(), 3u);
    EXPECT_EQ(file.ID3v2Tag()->comment().to8Bit(true), "Kept comment");
    EXPECT_EQ(file.ID3v2Tag()->artist().to8Bit(true), "Old Band");
}

// The letter é exists in ISO-8859-1, so Café Noir is stored that way in both versions. Cyrillic
// does not, and then the version decides: 2.3 defines no UTF-8, so it gets UTF-16, while 2.4 gets
// UTF-8.
TEST(Id3v2Tag, StoresTextAsIso88591WhenItFitsAndOtherwiseAsUnicode) {
    struct Case {
        int version;
        std::string artist;
        TagLib::String::Type encoding;
    };
    const std::vector<Case> cases = {
        {3, "Café Noir", TagLib::String::Latin1},
        {3, "Кино", TagLib::String::UTF16},
        {4, "Café Noir", TagLib::String::Latin1},
        {4, "Кино", TagLib::String::UTF8},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("version 2." + std::to_string(c.version) + ", " + c.artist);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        // Start from Unicode, so that ISO-8859-1 text is a change of encoding.
        test::WriteMp3(path, Tagged(TagValues{"Ωmega", "Song", "Album"}, c.version));

        EXPECT_EQ(SaveWithWriter(path, {c.artist, "Song", "Album"}), Id3v2Tag::Saved::Written);

        TagLib::MPEG::File file(path.c_str(), false);
        ASSERT_TRUE(file.hasID3v2Tag());
        const auto& frames = file.ID3v2Tag()->frameList("TPE1");
        // The old artist frame must be replaced, not joined by a second one.
        ASSERT_EQ(frames.size(), 1u);
        // The frame list holds pointers to the base type, and the encoding can be asked only of a
        // text frame.
        const auto* frame =
            dynamic_cast<const TagLib::ID3v2::TextIdentificationFrame*>(frames.front());
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->textEncoding(), c.encoding);
        EXPECT_EQ(frame->toString().to8Bit(true), c.artist);
        // Looks at the raw bytes, where é must be the one byte E9; UTF-8 would have C3 A9 there.
        if (c.encoding == TagLib::String::Latin1) {
            EXPECT_NE(ReadBytes(path).find("Caf\xE9 Noir"), std::string::npos)
                << "not stored as ISO-8859-1";
        }
    }
}

TEST(Id3v2Tag, ChangingTheArtistKeepsEveryOtherFrameAndTag) {
    // The cover follows the artist, so a change of length moves it: bytes change
    // across several pages, which the journal makes safe within the file. Where
    // a tag grows, the file system decides whether the file is replaced.
    struct Case {
        std::string name;
        std::string artist;
        bool grows;
    };
    // The artist starts with 7 characters. Seven new ones move nothing, 40 fit in the padding,
    // 3000 do not, and an empty value takes the frame out.
    const std::vector<Case> changes = {
        {"same length: in place", "Nordlyz", false},
        {"longer, within the padding", "Nordlys Ensemble of the Northern Harbour", false},
        {"longer than the padding: the tag grows", std::string(3000, 'N'), true},
        {"removed", "", false},
    };
    for (const int version : {3, 4}) {
        for (const auto& change : changes) {
            SCOPED_TRACE("version 2." + std::to_string(version) + ", " + change.name);
            TempDir dir;
            const std::string path = dir / "rich.mp3";
            test::WriteRichMp3(path, version, Plain);
            const test::OtherContent other = test::ReadOtherContent(path);
            ASSERT_EQ(other.Frames.size(), 5u) << "fixture: APIC, COMM, TRCK, year, PRIV";
            const std::string after = test::BytesAfterTag(path);
            // The file number stays the same while a file is written in place and tells a replaced
            // file from the old one.
            const std::uint64_t number = test::FileNumberOf(path);

            Id3v2Tag tag;
            tag.FileName(path);
            tag.Read();
            // Song and album are not set here, so the final check shows that they keep the values
            // that were read.
            tag.Artist(change.artist);
            EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::Written);

            EXPECT_EQ(test::ReadOtherContent(path), other) << "other frames or tags changed";
            EXPECT_EQ(test::BytesAfterTag(path), after) << "bytes after the ID3v2 tag changed";
            EXPECT_EQ(test::Id3v2Version(path), version);
            // A growing tag may be written either way, so the number is left unchecked there.
            if (!change.grows) {
                EXPECT_EQ(test::FileNumberOf(path), number) << "not written in place";
            }
            ExpectValues(test::ReadId3v2WithTagLib(path), {change.artist, Plain.Song, Plain.Album},
                         "values");
        }
    }
}

// A save that would change nothing must not touch the file at all. Bytes alone would not show a
// rewrite with equal content, so the modification time is checked too.
TEST(Id3v2Tag, SavingValuesTheFileHoldsLeavesItsBytesAndTimeAlone) {
    const std::string longTitle(120, 'L');
    struct Case {
        std::string name;
        std::function<void(const std::string&)> write;
        std::function<void(Id3v2Tag&)> set;
    };
    // The long title would differ from a stored value cut to the 30 characters of an ID3v1 field.
    // In the last two cases nothing stored and an empty value count as equal, so no empty tag is
    // added.
    const std::vector<Case> cases = {
        {"rich 2.3 file, same values set again",
         [](const std::string& p) { test::WriteRichMp3(p, 3, Plain); },
         [](Id3v2Tag& t) { t.Artist(Plain.Artist), t.Song(Plain.Song), t.Album(Plain.Album); }},
        {"title longer than 30 characters saved before",
         [&](const std::string& p) {
             test::WriteMp3(p);
             SaveWithWriter(p, {"Nordlys", longTitle, ""});
         },
         [&](Id3v2Tag& t) { t.Song(longTitle); }},
        {"no tag and nothing set", [](const std::string& p) { test::WriteMp3(p); },
         [](Id3v2Tag&) {}},
        {"no tag, empty values set", [](const std::string& p) { test::WriteMp3(p); },
         [](Id3v2Tag& t) { t.Artist(""), t.Song(""), t.Album(""); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "song.mp3";
        c.write(path);
        const std::int64_t old = 1000000000;
        // Set after the fixture is written, which would move the time again, and far in the past,
        // so that a rewrite stands out.
        test::SetModifiedSeconds(path, old);
        const std::string bytes = ReadBytes(path);

        Id3v2Tag tag;
        tag.FileName(path);
        tag.Read();
        c.set(tag);
        EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::AlreadyHeld);

        EXPECT_EQ(ReadBytes(path), bytes) << "file rewritten";
        EXPECT_EQ(test::ModifiedSecondsOf(path), old) << "modification time changed";
    }
}

// The first save has to add a tag and make room for it; the second must find enough of that room
// left to keep the file, its number and the tag's size as they are.
TEST(Id3v2Tag, GrowingLeavesPaddingSoThatTheNextChangeIsWrittenInPlace) {
    TempDir dir;
    const std::string path = dir / "song.mp3";
    test::WriteMp3(path);
    {
        // Let go before the save: Windows replaces no file that another
        // handle holds open.
        Id3v2Tag untagged;
        untagged.FileName(path);
        EXPECT_FALSE(untagged.Read()) << "Read tells whether the file has an ID3v2 tag";
    }

    EXPECT_EQ(SaveWithWriter(path, Plain), Id3v2Tag::Saved::Written);
    const std::string grown = ReadBytes(path);
    // The region runs from the start of the file to the audio, so its size is also the offset of
    // the audio.
    const std::size_t region = test::TagRegionSize(grown);
    EXPECT_EQ(region % 4096, 0u) << "audio should start on a 4 KiB boundary";
    // Searches backwards from the last byte of the region for one that is not zero. With a region
    // of 4096 and the last such byte at 2999, the padding is 4096 - 1 - 2999 = 1096 bytes.
    const std::size_t lastFrameByte = grown.find_last_not_of('\0', region - 1);
    EXPECT_GE(region - 1 - lastFrameByte, 1024u) << "padding";

    const std::uint64_t grownNumber = test::FileNumberOf(path);
    // The title grows from 7 to 28 characters, far less than the padding just checked.
    EXPECT_EQ(SaveWithWriter(path, {"Nordlys", "A Somewhat Longer Song Title", "Best.Of"}),
              Id3v2Tag::Saved::Written);
    EXPECT_EQ(test::FileNumberOf(path), grownNumber) << "a tag that fits is written in place";
    EXPECT_EQ(test::TagRegionSize(ReadBytes(path)), region);
    ExpectValues(ReadWithWriter(path), {"Nordlys", "A Somewhat Longer Song Title", "Best.Of"},
                 "values");
}

// There is no Read before the Save on purpose. A value that was not set must be told apart from
// one set to empty, or song and album would be removed here.
TEST(Id3v2Tag, SaveLeavesValuesThatWereNeitherReadNorSetAlone) {
    TempDir dir;
    const std::string path = dir / "song.mp3";
    test::WriteMp3(path, Tagged(Plain));

    Id3v2Tag tag;
    tag.FileName(path);
    tag.Artist("Other Band");
    EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::Written);

    ExpectValues(test::ReadId3v2WithTagLib(path), {"Other Band", Plain.Song, Plain.Album},
                 "values");
}

// Read has to refuse these files, and Save has to refuse them by itself even when values were set
// after the failed Read.
TEST(Id3v2Tag, FilesThatAreNotMpegAudioRaiseAFailureAndStayUnchanged) {
    std::string random(20000, '\0');
    // A fixed start value gives the same bytes in each run. Unsigned arithmetic wraps without
    // error, and bits 16 to 23 are taken because the low bits of such a generator repeat quickly.
    // Among 20000 bytes about ten places look like an MPEG frame sync by chance, so finding one
    // sync must not be enough.
    unsigned state = 12345;
    for (char& c : random) {
        state = state * 1103515245 + 12345;
        c = static_cast<char>(state >> 16);
    }
    const std::string flac = std::string("fLaC\x00\x00\x00\x22", 8) + random.substr(0, 5000);
    struct Case {
        std::string name;
        std::string bytes;
    };
    // Sizes in the tag headers use seven bits per byte. The tag before the FLAC data states 10
    // hex, which is 16 and matches its zeros; the last one states 00 01 00 00, which is 16384,
    // with just 100 bytes behind it.
    const std::vector<Case> cases = {
        {"random bytes", random},
        {"FLAC", flac},
        {"FLAC behind an ID3v2 tag",
         std::string("ID3\x03\x00\x00\x00\x00\x00\x10", 10) + std::string(16, '\0') + flac},
        {"empty", ""},
        {"ID3v2 tag claiming more bytes than the file has",
         std::string("ID3\x03\x00\x00\x00\x01\x00\x00", 10) + std::string(100, '\0')},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TempDir dir;
        const std::string path = dir / "fake.mp3";
        WriteBytes(path, c.bytes);

        Id3v2Tag tag;
        tag.FileName(path);
        const ErrorRecord read = FailureOf([&] { tag.Read(); }, "Read");
        EXPECT_EQ(read.Number, errors::InvalidFileFormat);
        EXPECT_EQ(read.Source, "ID3v2Tag");
        // The message must name the file, so that a user with many files can tell which one
        // failed.
        EXPECT_NE(read.Description.find(path), std::string::npos) << read.Description;
        EXPECT_EQ(tag.Artist(), "") << "values held after a failed Read";
        tag.Artist("Nordlys");
        tag.Song("Harbour");
        // The record is not needed: FailureOf itself reports a Save that raises nothing.
        FailureOf([&] { tag.Save(); }, "Save");
        EXPECT_EQ(ReadBytes(path), c.bytes) << "file changed";
        // No copy or other helper file may stay behind after the refusal.
        EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"fake.mp3"});
    }
}

// How the system words a missing file or folder.
#ifdef _WIN32
constexpr const char* NoSuchFile = "File not found";
#else
// Only the start of the POSIX wording, as the check looks for this text anywhere in the
// description.
constexpr const char* NoSuchFile = "No such file";
#endif

// Both Read and Save must raise the same error number for a path that cannot be used, and neither
// may create the file or its folder.
TEST(Id3v2Tag, MissingFilesFoldersAndUnboundWritersRaiseFailures) {
    TempDir dir;
    // A folder with the name of an MP3 file, so the ending cannot be what makes the writer refuse
    // it.
    CreateFolderPath(dir / "folder.mp3");
    struct Case {
        std::string name;
        std::string path;
        std::int32_t number;
        std::string says;
    };
    const std::vector<Case> cases = {
        {"missing file", dir / "missing.mp3", errors::FileNotFound, NoSuchFile},
        {"missing folder", JoinPath(dir / "gone", "missing.mp3"), errors::FileNotFound, NoSuchFile},
        {"a folder", dir / "folder.mp3", errors::BadFileNameOrNumber, "Not a regular file"},
        {"no file name", "", errors::BadFileNameOrNumber, "No file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Id3v2Tag tag;
        tag.FileName(c.path);
        // Save runs on the same writer after its failed Read, with an artist set so that there is
        // something to write.
        for (const auto& [member, call] :
             std::vector<std::pair<std::string, std::function<void()>>>{
                 {"Read", [&] { tag.Read(); }}, {"Save", [&] { tag.Artist("A"), tag.Save(); }}}) {
            const ErrorRecord failure = FailureOf(call, member);
            EXPECT_EQ(failure.Number, c.number) << member;
            EXPECT_NE(failure.Description.find(c.says), std::string::npos)
                << member << ": " << failure.Description;
        }
    }
    // The folder made above is the one entry allowed; neither missing.mp3 nor gone may have
    // appeared.
    EXPECT_EQ(test::NamesIn(dir.Path()), std::vector<std::string>{"folder.mp3"})
        << "nothing created";
}

// The first Save has nothing to change and must succeed without the right to write. The second has
// a new artist and must fail, with the file left as it was.
TEST(Id3v2Tag, AReadOnlyFileRaisesAFailureOnlyWhenItsTagWouldChange) {
    TempDir dir;
#ifndef _WIN32
    // The user whose rights are given up below must reach the file.
    ASSERT_EQ(::chmod(dir.Path().c_str(), 0755), 0);
#endif
    const std::string path = dir / "read-only.mp3";
    test::WriteMp3(path, Tagged(Plain));
    test::MakeReadOnly(path);
    const std::string bytes = ReadBytes(path);

    // Root can write a file whose mode forbids it, so the refusal can be seen only without those
    // rights.
    const test::WithoutRootRights unprivileged;
    if (!unprivileged.Active()) {
        GTEST_SKIP()
            << "cannot give up root's rights here (root under Wine writes read-only files)";
    }
    Id3v2Tag tag;
    tag.FileName(path);
    tag.Read();
    EXPECT_EQ(tag.Save(), Id3v2Tag::Saved::AlreadyHeld)
        << "values the file already holds need no writing";
    tag.Artist("Someone Else");
    const ErrorRecord failure = FailureOf([&] { tag.Save(); }, "Save of a read-only file");
    EXPECT_EQ(failure.Number, errors::PermissionDenied);
    EXPECT_NE(failure.Description.find("Cannot write the tag of " + path), std::string::npos)
        << failure.Description;
    EXPECT_EQ(ReadBytes(path), bytes) << "file changed";
}

}  // namespace
}  // namespace korvalin
