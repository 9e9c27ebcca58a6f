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

#include "durable/journal_fixture.h"
#include "durable/start_rewrite_journal.h"
#include "id3v2/id3v2_tag.h"
#include "platform/file_access.h"
#include "reliability/in_process_run.h"
#include "reliability/reliability_support.h"
#include "tagging/run_tagging.h"
#include "tagging/undo_last_run.h"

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

UndoSummary UndoLast(const std::string& work) {
    UndoOptions options;
    options.StartFolder = work + "/music";
    options.LogPath = work + "/korvalin.log";
    options.JournalFolder = work + "/journal";
    options.UndoFolder = work + "/undo";
    test::QuietObserver quiet;
    return UndoLastRun(options, quiet);
}

// One song of the user's own (uid Nobody) in work/music/Album.
std::string WriteSong(const test::TempDir& work) {
    const std::string path = work / "music/Album/Artist - Song.mp3";
    fs::create_directories(fs::path(path).parent_path());
    test::Mp3Fixture fixture;
    fixture.Frames = 40;
    fixture.Id3v2 = TagValues{"Old artist", "Old song", "Old album"};
    fixture.Id3v2Padding = false;
    test::WriteMp3(path, fixture);
    for (const auto& entry : fs::recursive_directory_iterator(work.Path())) {
        EXPECT_EQ(::chown(entry.path().c_str(), test::Nobody, test::Nobody), 0);
    }
    EXPECT_EQ(::chown(work.Path().c_str(), test::Nobody, test::Nobody), 0);
    return path;
}

// Leaves the file as a run killed after inserting space in front of it
// leaves it, with the journal of that run, and makes it read-only (for a
// user without root's rights): its change cannot be undone. Gives what the
// file holds then; nothing where no space can be inserted.
std::optional<std::string> KilledThenMadeReadOnly(const test::TempDir& work,
                                                  const std::string& path) {
    const std::string bytes = test::ReadBytes(path);
    const std::size_t tagEnd = bytes.find("\xFF\xFB");
    const std::string oldStart = bytes.substr(0, tagEnd);
    const std::string newStart = "ID3" + std::string(Block + oldStart.size() - 3, 'n');
    const FileStatus status = FileHandle::Open(path, FileAccess::Read).Status();
    StartRewrite record;
    record.Path = path;
    record.Identity = status.Identity;
    record.Size = status.Size;
    record.ModifiedNs = status.ModifiedNs;
    record.Inserted = Block;
    record.OldStart = oldStart;
    record.Following = bytes.substr(oldStart.size(), 64);
    record.NewChecksums = StartPieceChecksums(newStart);
    if (!FileHandle::Open(path, FileAccess::ReadWrite).InsertAtStart(Block)) return std::nullopt;
    test::LeaveJournal(work / "journal", work / "music", {record});
    EXPECT_EQ(::chmod(path.c_str(), 0444), 0);
    return test::ReadBytes(path);
}

TEST(UnsettledChange, AFileWhoseChangeCouldNotBeUndoneIsLeftAloneUntilItIs) {
    test::TempDir work;
    const std::string path = WriteSong(work);
    const std::string audio = test::AudioBytes(path);

    test::WithoutRootRights user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights to make a file read-only";
    const std::optional<std::string> leftByTheKill = KilledThenMadeReadOnly(work, path);
    if (!leftByTheKill) GTEST_SKIP() << "the test disk cannot insert space at a file's start";

    const RunSummary refused = TagWithId3v2(work.Path());
    EXPECT_TRUE(test::ReadBytes(path) == *leftByTheKill)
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

// Undo, too, leaves such a file as it is and keeps its change for the undo
// after the one that can undo the interrupted change.
TEST(UnsettledChange, UndoKeepsTheChangeOfAFileWhoseInterruptedChangeIsNotUndone) {
    test::TempDir work;
    const std::string path = WriteSong(work);
    const std::string original = test::ReadBytes(path);

    test::WithoutRootRights user;
    if (!user.Active()) GTEST_SKIP() << "cannot give up root's rights to make a file read-only";
    ASSERT_EQ(TagWithId3v2(work.Path()).FilesWritten, 1);
    const std::optional<std::string> leftByTheKill = KilledThenMadeReadOnly(work, path);
    if (!leftByTheKill) GTEST_SKIP() << "the test disk cannot insert space at a file's start";

    const UndoSummary refused = UndoLast(work.Path());
    EXPECT_EQ(refused.FilesRestored, 0);
    EXPECT_TRUE(test::ReadBytes(path) == *leftByTheKill) << "undo wrote the file";

    ASSERT_EQ(::chmod(path.c_str(), 0644), 0);
    const UndoSummary settled = UndoLast(work.Path());
    EXPECT_EQ(settled.ErrorEntries, 0);
    EXPECT_EQ(settled.FilesRestored, 1);
    EXPECT_TRUE(test::ReadBytes(path) == original)
        << "the file does not hold what it held before the run again";
}

}  // namespace
}  // namespace korvalin
