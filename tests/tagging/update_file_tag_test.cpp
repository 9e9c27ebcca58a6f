#include "tagging/update_file_tag.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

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
    return UpdateFileTag(tag, guard.CurrentFile(), folder, baseName, album, guard, false);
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
        // Compared by the first 30 characters only: a 30-character tag value
        // that a writer cut from a longer name is left alone.
        {"Artist - A song title that is longer than thirty characters", "Artist",
         "A song title that is longer th", "Artist", "A song title that is longer th", false},
        // ... counted after the blanks around the value are gone, as the writer counts them.
        {"  Leading blanks before a title longer than thirty", "Kept",
         "Leading blanks before a title ", "Kept", "Leading blanks before a title ", false},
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
    Update(tag, "Artist - " + song, "/music/An album whose name is longer than thirty", true, entries);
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
    Update(none, "A - B", "/m/x", true, entries);
    // FileName, Read, the Song, Artist and Album tests and their sets, Save.
    EXPECT_EQ(entries.list.size(), 9u);
}

TEST(UpdateFileTag, ASaveThatReturnsFalseIsAnErrorEntry) {
    MemoryTag tag;
    tag.SaveResult = false;
    Entries entries;
    EXPECT_EQ(Update(tag, "A - B", "/m/x", false, entries), FileTagResult::NotSaved);
    ASSERT_EQ(entries.list.size(), 1u);
    EXPECT_EQ(entries.list[0].first, "/m/x/A - B.mp3");
}

TEST(UpdateFileTag, MakesTheFileWritableEvenWhenTheTagAgrees) {
    test::TempDir dir;
    const std::string file = dir / "A - B.mp3";
    test::WriteBytes(file, "x");
    ASSERT_EQ(::chmod(file.c_str(), 0444), 0);
    MemoryTag tag;
    tag.ArtistValue = "A";
    tag.SongValue = "B";
    Entries entries;
    RunGuard guard = entries.Guard();
    EXPECT_EQ(UpdateFileTag(tag, file, dir.Path(), "A - B", false, guard), FileTagResult::Unchanged);
    struct stat status {};
    ASSERT_EQ(::stat(file.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0644u);
}

TEST(UpdateFileTag, AVanishedFileIsOneEntryAndNothingElse) {
    test::TempDir dir;
    MemoryTag tag;
    Entries entries;
    RunGuard guard = entries.Guard();
    const std::string file = dir / "gone.mp3";
    guard.CurrentFile(file);
    EXPECT_EQ(UpdateFileTag(tag, file, dir.Path(), "gone", false, guard), FileTagResult::FileGone);
    EXPECT_EQ(entries.list.size(), 1u);
    EXPECT_TRUE(tag.Calls.empty());
}

}  // namespace
}  // namespace korvalin
