// A change that a killed run left unfinished and the next run could not undo
// (its user made the file read-only meanwhile) stays recorded: every run
// leaves that file alone until the change is undone, since writing it would
// lose the old tag that undoing puts back.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <map>
#include <string>

#include "id3v2/id3v2_tag.h"
#include "platform/file_access.h"
#include "platform/journal_fixture.h"
#include "reliability/in_process_run.h"
#include "reliability/reliability_support.h"
#include "tagging/run_tagging.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TagValues;

constexpr std::uint64_t Block = 4096;

RunSummary TagWithId3v2(const std::string& work) {
    RunOptions options;
    options.StartFolder = work + "/music";
    options.LogPath = work + "/korvalin.log";
    options.JournalFolder = work + "/journal";
    options.UndoFolder = work + "/undo";
    options.TagVersion = TagVersion::Id3v2;
    test::QuietObserver quiet;
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> id3v2Object(id3v2);
    return RunTagging(options, quiet, &id3v2Object);
}

TEST(UnsettledChange, AFileWhoseChangeCouldNotBeUndoneIsLeftAloneUntilItIs) {
    test::TempDir work;
    const std::string path = work / "music/Album/Artist - Song.mp3";
    fs::create_directories(fs::path(path).parent_path());
    const TagValues before = {"Old artist", "Old song", "Old album"};
    test::Mp3Fixture fixture;
    fixture.Frames = 40;
    fixture.Id3v2 = before;
    fixture.Id3v2Padding = false;
    test::WriteMp3(path, fixture);
    const std::string audio = test::AudioBytes(path);
    const std::string original = test::ReadBytes(path);
    for (const auto& entry : fs::recursive_directory_iterator(work.Path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), test::Nobody, test::Nobody), 0);
    }
    ASSERT_EQ(::chown(work.Path().c_str(), test::Nobody, test::Nobody), 0);

    test::WithoutRootRights user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights to make a file read-only";
    // A run killed once it had inserted space in front of the file, whose
    // user then made the file read-only.
    const std::string oldStart = original.substr(0, original.size() - audio.size());
    const std::string newStart = "ID3" + std::string(Block + oldStart.size() - 3, 'n');
    const StartRewrite record = test::RecordFor(path, oldStart, Block, newStart);
    if (!FileHandle::Open(path, FileAccess::ReadWrite).InsertAtStart(Block)) {
        GTEST_SKIP() << "the test disk cannot insert space at a file's start";
    }
    test::LeaveJournal(work / "journal", work / "music", {record});
    const std::string leftByTheKill = test::ReadBytes(path);
    ASSERT_EQ(::chmod(path.c_str(), 0444), 0);

    const RunSummary refused = TagWithId3v2(work.Path());
    EXPECT_TRUE(test::ReadBytes(path) == leftByTheKill)
        << "the run wrote a file whose old tag only the journal still holds";
    EXPECT_EQ(refused.FilesWritten, 0);
    EXPECT_EQ(test::EntriesPerText(test::ErrorEntries(test::ReadBytes(work / "korvalin.log"))),
              (std::map<std::string, int>{{path, 2}}))
        << "one entry for the change not undone, one for the file left alone";

    // Writable again, the file gets its old tag back, then its new one.
    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const RunSummary settled = TagWithId3v2(work.Path());
    EXPECT_EQ(settled.ErrorEntries, 0);
    EXPECT_EQ(settled.FilesWritten, 1);
    EXPECT_EQ(test::ReadId3v2WithTagLib(path), (TagValues{"Artist", "Song", "Album"}));
    EXPECT_TRUE(test::AudioBytes(path) == audio) << "the audio changed";
}

}  // namespace
}  // namespace korvalin
