#include "tagging/update_file_tag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "id3v1/id3v1_tag.h"
#include "support/temp_dir.h"
#include "tagging/memory_tag.h"
#include "tagging/no_tag_object.h"

namespace korvalin {
namespace {

using test::MemoryTag;

struct Entries {
    std::vector<std::pair<std::string, std::string>> list;  // text, description
    RunGuard Guard() {
        return RunGuard([this](const ErrorRecord& error, const std::string& text) {
            list.emplace_back(text, error.Description);
        });
    }
};

FileTagResult Update(TagObject& tag, const std::string& baseName, const std::string& folder,
                     bool album, Entries& entries) {
    RunGuard guard = entries.Guard();
    guard.CurrentFile(folder + "/" + baseName + ".mp3");
    return UpdateFileTag(tag, folder, baseName, album, guard);
}

TEST(UpdateFileTag, WorkedExamplesOfTheNameRule) {
    struct Case {
        std::string baseName, tagArtist, tagSong, artist, song;
        bool saved;
    };
    const Case cases[] = {
        {"Nordlys - Harbour", "", "", "Nordlys", "Harbour", true},
        {"Harbour", "", "", "UNKNOWN", "Harbour", true},
        {"Harbour", " oThEr ", "Harbour", "UNKNOWN", "Harbour", true},
        {"Harbour", "Nordlys", "", "Nordlys", "Harbour", true},
        {"Nordlys - Harbour - Live", "", "", "Nordlys", "HarbourLive", true},
        {"Nordlys--Harbour", "", "", "Nordlys", "Harbour", true},
        {"-Harbour", "Someone", "", "", "Harbour", true},
        {"Nordlys-", "", "", "UNKNOWN", "Nordlys-", true},
        {"Dr. Nox - Slow Tide", "", "", "Dr. Nox", "Slow Tide", true},
        {"", "Kept", "Kept too", "Kept", "Kept too", false},
        // Differences only in case or surrounding blanks are no differences.
        {"NORDLYS - Harbour", "nordlys", " harbour ", "nordlys", " harbour ", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("base name \"" + c.baseName + "\"");
        MemoryTag tag;
        tag.ArtistValue = c.tagArtist;
        tag.SongValue = c.tagSong;
        Entries entries;
        const FileTagResult result = Update(tag, c.baseName, "/music/x", false, entries);
        EXPECT_EQ(tag.ArtistValue, c.artist);
        EXPECT_EQ(tag.SongValue, c.song);
        EXPECT_EQ(result, c.saved ? FileTagResult::Saved : FileTagResult::Unchanged);
        EXPECT_EQ(tag.Called("Save"), c.saved);
        EXPECT_TRUE(entries.list.empty());
        EXPECT_FALSE(tag.Called("Album")) << "Album is neither read nor written without the option";
    }
}

TEST(UpdateFileTag, DerivedValuesAreComparedAsTheWriterStoresThem) {
    struct Case {
        const char* writer;
        std::string baseName, tagSong;
        bool saved;
    };
    const std::string longTitle = "A song title that is longer than thirty characters";
    const Case cases[] = {
        // An ID3v1 block holds 30 characters: a value it cut is what it can hold.
        {"ID3v1", "Artist - " + longTitle, longTitle.substr(0, 30), false},
        // ... counted after the blanks around the value are gone, as it counts them.
        {"ID3v1", "  Leading blanks before a title longer than thirty",
         "Leading blanks before a title ", false},
        // A character it cannot hold is stored as "?", so "?" agrees with it.
        {"ID3v1", "Artist - \xD0\x9F\xD1\x80\xD0\xB8 W\xC3\xBCrze", "??? W\xC3\xBCrze", false},
        {"ID3v1", "Artist - Other", "??? W\xC3\xBCrze", true},
        // A writer that keeps values whole compares them whole.
        {"whole", "Artist - " + longTitle, longTitle.substr(0, 30), true},
        {"whole", "Artist - " + longTitle, longTitle, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.writer) + " writer, base name \"" + c.baseName + "\"");
        MemoryTag tag;
        if (std::string(c.writer) == "ID3v1") tag.Stores = Id3v1Tag::StoredText;
        tag.ArtistValue = "Artist";
        tag.SongValue = c.tagSong;
        Entries entries;
        EXPECT_EQ(Update(tag, c.baseName, "/music/x", false, entries),
                  c.saved ? FileTagResult::Saved : FileTagResult::Unchanged);
        EXPECT_EQ(tag.Called("Save"), c.saved);
    }
}

TEST(UpdateFileTag, ASaveThatFindsNothingToWriteCountsAsUnchanged) {
    MemoryTag tag;
    tag.SaveResult = SaveOutcome::NothingToWrite;
    Entries entries;
    EXPECT_EQ(Update(tag, "A - B", "/m/x", false, entries), FileTagResult::Unchanged);
    EXPECT_TRUE(tag.Called("Save"));
    EXPECT_TRUE(entries.list.empty());
}

TEST(UpdateFileTag, AlbumIsTheWholeFolderName) {
    const std::pair<std::string, std::string> cases[] = {
        {"/music/Nordlys", "Nordlys"},
        {"/music/Best.Of", "Best.Of"},
        {"/music/ spaced ", " spaced "},
        {"/", ""},
    };
    for (const auto& [folder, album] : cases) {
        SCOPED_TRACE(folder);
        MemoryTag tag;
        tag.ArtistValue = "A";
        tag.SongValue = "B";
        tag.AlbumValue = "something else";
        Entries entries;
        Update(tag, "A - B", folder, true, entries);
        EXPECT_EQ(tag.AlbumValue, album);
    }
}

TEST(UpdateFileTag, LongValuesAreWrittenWhole) {
    MemoryTag tag;
    Entries entries;
    const std::string song = "A song title that is longer than thirty characters";
    Update(tag, "Artist - " + song, "/music/An album whose name is longer than thirty", true,
           entries);
    EXPECT_EQ(tag.SongValue, song);
    EXPECT_EQ(tag.AlbumValue, "An album whose name is longer than thirty");
}

TEST(UpdateFileTag, AFailedTestRunsItsBranchAndEveryFailureIsOneEntry) {
    MemoryTag tag;
    tag.FailingMembers = {"Artist"};
    tag.ArtistValue = "Nordlys";
    tag.SongValue = "Harbour";
    Entries entries;
    const FileTagResult result = Update(tag, "Nordlys - Harbour", "/m/x", false, entries);
    // The Artist test failed, so its branch ran and set it.
    EXPECT_EQ(entries.list.size(), 1u);
    EXPECT_TRUE(tag.Called("Artist="));
    EXPECT_EQ(entries.list.front().first, "/m/x/Nordlys - Harbour.mp3");
    EXPECT_EQ(result, FileTagResult::Saved) << "the failed test must still mark the file changed";
}

TEST(UpdateFileTag, AFileTheWriterCannotReadIsOneEntryAndIsNotWritten) {
    MemoryTag tag;
    tag.FailingMembers = {"Read"};
    Entries entries;
    EXPECT_EQ(Update(tag, "Nordlys - Harbour", "/m/x", true, entries), FileTagResult::NotSaved);
    EXPECT_EQ(entries.list.size(), 1u);
    EXPECT_FALSE(tag.Called("Save"));
}

TEST(UpdateFileTag, WithoutATagWriterEveryMemberCallIsLogged) {
    NoTagObject none;
    Entries entries;
    RunGuard guard = entries.Guard();
    UpdateFileTag(none, "/m/x", "A - B", true, guard, false);
    // Read, the Song, Artist and Album tests and their sets, Save.
    EXPECT_EQ(entries.list.size(), 8u);
}

TEST(UpdateFileTag, ASaveThatReturnsFalseIsAnErrorEntry) {
    MemoryTag tag;
    tag.SaveResult = SaveOutcome::NotWritten;
    Entries entries;
    EXPECT_EQ(Update(tag, "A - B", "/m/x", false, entries), FileTagResult::NotSaved);
    ASSERT_EQ(entries.list.size(), 1u);
    EXPECT_EQ(entries.list[0].first, "/m/x/A - B.mp3");
}

TEST(UpdateFileTag, BindingMakesTheFileWritableAndHandsItToTheWriter) {
    test::TempDir dir;
    const std::string file = dir / "A - B.mp3";
    test::WriteBytes(file, "x");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    MemoryTag tag;
    Entries entries;
    RunGuard guard = entries.Guard();
    EXPECT_TRUE(BindFileForTagging(tag, FileHandle::Open(file, FileAccess::ReadWriteIfAllowed),
                                   guard, true));
    EXPECT_TRUE(tag.Called("BindFile"));
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u) << "only the owner's write bit is added";
    EXPECT_TRUE(entries.list.empty());
}

}  // namespace
}  // namespace korvalin
