/*
 * Runs the tag update for single files, mostly through the real ID3v1 and ID3v2 writers, and
 * checks the result code, the stored tag and the error entries. TagFile opens the file, binds it
 * to the writer and updates it, with a guard that turns failures into entries under the file's
 * path. TagLib then reads the tag back, apart from the tag objects under test. Two tests replace
 * one getter or the whole writer to see how failures are counted.
 */
#include "tagging/update_file_tag.h"

#include <gtest/gtest.h>

#include <optional>

#include "base/error.h"
#include "base/path_functions.h"
#include "id3v1/id3v1_tag.h"
#include "support/mp3_fixture.h"
#include "support/native_path.h"
#include "support/temp_dir.h"
#include "tagging/no_tag_object.h"
#include "update_file_tag_test_support.h"

namespace korvalin {
namespace {

using test::TagValues;
using test::TempDir;

using test::Entries;
using test::Writers;

// Any text other than "ID3v1" counts as ID3v2, the same rule Writers::For follows, so a case
// writes and reads the same kind of tag.
TagValues ReadBack(const std::string& version, const std::string& path) {
    return version == "ID3v1" ? test::ReadId3v1WithTagLib(path) : test::ReadId3v2WithTagLib(path);
}

// What a run does with one file: open it, hand it to the writer, update its tag.
FileTagResult TagFile(TagObject& tag, const std::string& path, bool albumFromFolder,
                      Entries& entries, FileAccess access = FileAccess::ReadWriteIfAllowed) {
    RunGuard guard = entries.Guard();
    // The path is set before the file is opened and bound, so a failure while binding is already
    // logged under it.
    guard.CurrentFile(path);
    // For Rock/Nordlys - Harbour.mp3 the base name "Nordlys - Harbour" gives Artist and Song, and
    // the folder Rock gives the Album when albumFromFolder is set.
    const FolderAndName split = SplitFolderAndName(path);
    const bool bound = BindFileForTagging(tag, FileHandle::Open(path, access), guard);
    return UpdateFileTag(tag, split.Folder, SplitPath(split.Name, PathBaseName), albumFromFolder,
                         guard, bound);
}

TEST(UpdateFileTag, WritesWhatTheNameSaysThroughTheRealWritersAndNothingTheSecondTime) {
    struct Case {
        std::string what, version, name;
        std::optional<TagValues> before;  // the file's tag of that version
        bool albumFromFolder;
        TagValues after;
        FileTagResult result;
    };
    // This title has 50 characters. An ID3v1 field holds 30 bytes, so there it ends at "longer
    // th", while ID3v2 must keep it whole, as it must the album of 41 characters.
    const std::string longTitle = "A song title that is longer than thirty characters";
    const std::string longAlbum = "An album whose name is longer than thirty";
    // The first separator ends the Artist, and further ones are taken out of the Song: "Nordlys -
    // Harbour - Live" gives Nordlys and HarbourLive. A name without one gives UNKNOWN as Artist. A
    // field that differs just in case keeps its old text. An empty base name, as in .mp3, leaves
    // Artist and Song as they were, but the Album can still change.
    const Case cases[] = {
        {"a first run",
         "ID3v1",
         "Rock/Nordlys - Harbour.mp3",
         std::nullopt,
         true,
         {"Nordlys", "Harbour", "Rock"},
         FileTagResult::Saved},
        {"no separator, Artist other, Album left alone",
         "ID3v1",
         "Rock/Harbour.mp3",
         TagValues{"other", "x", "Kept"},
         false,
         {"UNKNOWN", "Harbour", "Kept"},
         FileTagResult::Saved},
        {"case and blanks are no difference",
         "ID3v1",
         "Rock/Nordlys - Harbour.mp3",
         TagValues{"NORDLYS", "harbour", "rock"},
         true,
         {"NORDLYS", "harbour", "rock"},
         FileTagResult::Unchanged},
        {"an empty base name leaves Artist and Song",
         "ID3v1",
         "Rock/.mp3",
         TagValues{"Kept", "Kept too", "Old"},
         true,
         {"Kept", "Kept too", "Rock"},
         FileTagResult::Saved},
        {"ID3v1 cuts a long value, which then agrees",
         "ID3v1",
         "Rock/Artist - " + longTitle + ".mp3",
         std::nullopt,
         true,
         {"Artist", longTitle.substr(0, 30), "Rock"},
         FileTagResult::Saved},
        {"ID3v1 stores a character outside Latin-1 as ?",
         "ID3v1",
         "Rock/Artist - \xD0\x9F\xD1\x80\xD0\xB8 W\xC3\xBCrze.mp3",
         std::nullopt,
         false,
         {"Artist", "??? W\xC3\xBCrze", ""},
         FileTagResult::Saved},
        {"several separators",
         "ID3v2",
         "Rock/Nordlys - Harbour - Live.mp3",
         std::nullopt,
         true,
         {"Nordlys", "HarbourLive", "Rock"},
         FileTagResult::Saved},
        {"ID3v2 writes long values whole",
         "ID3v2",
         longAlbum + "/Artist - " + longTitle + ".mp3",
         std::nullopt,
         true,
         {"Artist", longTitle, longAlbum},
         FileTagResult::Saved},
#ifndef _WIN32
        // The rule sees a byte that is no UTF-8 differ from "é"; the writer
        // finds the tag holding what it would write, and writes nothing.
        // (Windows names are UTF-16: such a byte names no file there.)
        {"a save that finds nothing to write",
         "ID3v2",
         "Rock/Artist - Caf\xE9.mp3",
         TagValues{"Artist", "Caf\xC3\xA9", "Rock"},
         true,
         {"Artist", "Caf\xC3\xA9", "Rock"},
         FileTagResult::Unchanged},
#endif
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what + ", " + c.version + ": " + c.name);
        TempDir music;
        const std::string path = music / test::NativePath(c.name);
        // The tag goes into the field of the version under test and the other stays empty, so a
        // writer that looked at the wrong version would find no tag. Without a before value the
        // file starts untagged.
        test::Mp3Fixture fixture;
        (c.version == "ID3v1" ? fixture.Id3v1 : fixture.Id3v2) = c.before;
        test::WriteMp3(path, fixture);
        const std::string audio = test::AudioBytes(path);
        const std::string bytesBefore = test::ReadBytes(path);
        Entries entries;

        // Each pass has writers of its own, which let go of the file when the
        // pass ends: a writer holds a file it found unchanged until its next
        // file, and on Windows TagLib cannot open a file held for writing.
        {
            Writers writers;
            EXPECT_EQ(TagFile(writers.For(c.version), path, c.albumFromFolder, entries), c.result);
        }
        EXPECT_EQ(ReadBack(c.version, path), c.after)
            << "the file holds " << test::Describe(ReadBack(c.version, path));
        EXPECT_EQ(test::AudioBytes(path), audio) << "the audio changed";
        if (c.result == FileTagResult::Unchanged) {
            EXPECT_EQ(test::ReadBytes(path), bytesBefore) << "an unchanged file was written";
        }

        const std::string bytesAfter = test::ReadBytes(path);
        Writers writers;
        // The first pass must leave values the rule accepts as they are. The title cut to 30
        // characters is the telling case: compared with the full name it would differ again on
        // each run.
        EXPECT_EQ(TagFile(writers.For(c.version), path, c.albumFromFolder, entries),
                  FileTagResult::Unchanged)
            << "what the first pass wrote does not agree with the second";
        EXPECT_EQ(test::ReadBytes(path), bytesAfter) << "the second pass wrote the file";
        EXPECT_TRUE(entries.list.empty()) << entries.Text();
    }
}

// The failure must give one entry for the file, not one for each later step, and the bytes must
// stay as they were.
TEST(UpdateFileTag, AFileTheWriterCannotReadIsOneEntryAndIsNotWritten) {
    TempDir music;
    const std::string path = music / "Nordlys - Harbour.mp3";
    test::WriteBytes(path, "not MPEG audio at all");
    Writers writers;
    Entries entries;
    EXPECT_EQ(TagFile(writers.For("ID3v2"), path, true, entries), FileTagResult::NotSaved);
    ASSERT_EQ(entries.list.size(), 1u) << entries.Text();
    EXPECT_EQ(entries.list[0].first, path);
    EXPECT_EQ(test::ReadBytes(path), "not MPEG audio at all");
}

// An ID3v1 tag takes 128 bytes, so the 5 bytes of the first case cannot hold one; the 1000 bytes
// of the second could, but the handle allows reading alone. As Save raises nothing in either case,
// the update itself has to turn the outcome into an entry.
TEST(UpdateFileTag, ASaveThatWritesNothingIsAnErrorEntry) {
    struct Case {
        std::string what, bytes;
        FileAccess access;
    };
    // ID3v1 keeps its hands off a file too short to hold a tag, and one it
    // was handed for reading only; neither raises.
    const Case cases[] = {
        {"a file shorter than a tag", "short", FileAccess::ReadWriteIfAllowed},
        {"a file opened for reading", std::string(1000, 'x'), FileAccess::Read},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TempDir music;
        const std::string path = music / "A - B.mp3";
        test::WriteBytes(path, c.bytes);
        Writers writers;
        Entries entries;
        EXPECT_EQ(TagFile(writers.For("ID3v1"), path, false, entries, c.access),
                  FileTagResult::NotSaved);
        ASSERT_EQ(entries.list.size(), 1u) << entries.Text();
        EXPECT_EQ(entries.list[0].first, path);
        EXPECT_EQ(entries.list[0].second,
                  "The tag could not be saved: the file could not be opened or written.");
        EXPECT_EQ(test::ReadBytes(path), c.bytes);
    }
}

// A real ID3v1 writer whose Artist cannot be read: no file makes a writer
// fail there, so this failure alone is stood in for.
class ArtistUnreadable final : public TagObject {
  public:
    void FileName(const std::string& path) override { tag_.FileName(path); }
    void BindFile(FileHandle file) override { tag_.BindFile(std::move(file)); }
    void Read() override { tag_.Read(); }
    // The getter alone fails; the setter below still reaches the real tag, so the update can write
    // a value it could not compare.
    std::string Artist() override { throw Failure(1, "ArtistUnreadable", "Artist failed"); }
    void Artist(const std::string& value) override { tag_.Artist(value); }
    std::string Song() override { return tag_.Song(); }
    void Song(const std::string& value) override { tag_.Song(value); }
    std::string Album() override { return tag_.Album(); }
    void Album(const std::string& value) override { tag_.Album(value); }
    std::string StoredText(const std::string& value) const override {
        return tag_.StoredText(value);
    }
    SaveOutcome Save() override { return tag_.Save(); }

  private:
    // Members are built in this order and destroyed in reverse, so the writer outlives the object
    // that refers to it.
    Id3v1Tag writer_;
    TagObjectFor<Id3v1Tag> tag_{writer_};
};

TEST(UpdateFileTag, AFieldThatCannotBeReadIsOneEntryAndIsWritten) {
    TempDir music;
    const std::string path = music / "Nordlys - Harbour.mp3";
    // The tag already holds what the name says, so a readable Artist would lead to Unchanged. The
    // Saved below can come from the failed read alone.
    test::WriteMp3(path, {.Id3v1 = TagValues{"Nordlys", "Harbour", ""}});
    ArtistUnreadable tag;
    Entries entries;
    EXPECT_EQ(TagFile(tag, path, false, entries), FileTagResult::Saved)
        << "the field that failed must still mark the file changed";
    ASSERT_EQ(entries.list.size(), 1u) << entries.Text();
    EXPECT_EQ(entries.list[0], (std::pair<std::string, std::string>{path, "Artist failed"}));
    EXPECT_EQ(test::ReadId3v1WithTagLib(path), (TagValues{"Nordlys", "Harbour", ""}));
}

TEST(UpdateFileTag, WithoutATagWriterEveryMemberCallIsLogged) {
    struct Case {
        std::string baseName;
        bool albumFromFolder;
        std::size_t entries;
    };
    // Each member call raises and becomes one entry: 1 Read + 3 field reads + 3 sets + 1 Save = 8.
    // Without the Album two fall away, leaving 6. An empty name with the Album gives Read, one
    // field read, one set and Save, 4; without it nothing is to be changed, so Save is not called
    // and Read alone is left.
    const Case cases[] = {
        // Read, the Artist, Song and Album reads and their sets, Save.
        {"A - B", true, 8},
        {"A - B", false, 6},
        {"Harbour", true, 8},
        // The rule compares no field of an empty name but the Album.
        {"", true, 4},
        {"", false, 1},
    };
    for (const Case& c : cases) {
        NoTagObject none;
        Entries entries;
        RunGuard guard = entries.Guard();
        // No file is opened or bound here, so the folder need not exist.
        UpdateFileTag(none, "/m/x", c.baseName, c.albumFromFolder, guard, false);
        EXPECT_EQ(entries.list.size(), c.entries)
            << "base name \"" << c.baseName << "\", album from folder " << c.albumFromFolder
            << ":\n"
            << entries.Text();
    }
}

}  // namespace
}  // namespace korvalin
