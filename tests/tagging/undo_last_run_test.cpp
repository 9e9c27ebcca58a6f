/*
 * Tags a collection of MP3 files, undoes the run and compares snapshots of bytes and modes taken
 * around the steps. Tag and Undo share one start folder, log path and journal folder, through
 * which the undo finds what the run recorded. The record reaches one run back: an undo uses it up,
 * a dry run leaves it, and a later run that writes tags replaces it. The parameterized fixture
 * repeats the main round trip on several file systems, where tags grow in place or through a copy;
 * the other tests work in temporary folders.
 */
#include "tagging/undo_last_run.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <optional>

#include "base/path_functions.h"
#include "durable/undo_record.h"
#include "id3v2/id3v2_tag.h"
#include "support/links.h"
#include "support/mounted_file_system.h"
#include "support/mp3_fixture.h"
#include "support/native_path.h"
#include "support/temp_dir.h"
#include "tagging/run_tagging.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::FileSystemKind;
using test::Mp3Fixture;
using test::TagValues;
using test::TempDir;
using test::WriteMp3;

// `relative`, written with "/", inside `folder`.
std::string At(const std::string& folder, std::string_view relative) {
    return JoinPath(folder, test::NativePath(std::string(relative)));
}

// Logged errors and dry-run failures go into one list, so a test reads both kinds of undo the same
// way. The lists are not cleared between calls.
struct Recorder : RunObserver {
    std::vector<std::string> restored;
    std::vector<std::string> errors;
    void ShowStatus(const std::string&) override {}
    void ShowProgress(std::int64_t, std::int64_t) override {}
    void SetBusy(bool) override {}
    void WouldRestore(const std::string& path) override { restored.push_back(path); }
    void ErrorLogged(const std::string& text, const std::string&) override {
        errors.push_back(text);
    }
    void DryRunFailure(const std::string& text, const std::string&) override {
        errors.push_back(text);
    }
};

// Every file below `folder` with its bytes and mode (on Windows the read-only
// attribute), by its relative path written with "/".
struct Kept {
    std::string Bytes;
    fs::perms Mode;
    bool operator==(const Kept&) const = default;
};
using Snapshot = std::map<std::string, Kept>;

// Entries that are not regular files are left out, so an empty folder does not show as a
// difference. Keys have the form Rock/AllRock.m3u on Windows too, which lets the tests look files
// up by literal names.
Snapshot Take(const std::string& folder) {
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (!entry.is_regular_file()) continue;
        snapshot[fs::relative(entry.path(), folder).generic_string()] = {
            test::ReadBytes(entry.path().string()), entry.status().permissions()};
    }
    return snapshot;
}

// A file replaced through a copy and a rename gets another inode, while one edited in place keeps
// its own. A failed stat is reported without stopping the test, since a fatal assertion cannot be
// used in a function that returns a value; the zeroed structure then gives 0.
ino_t InodeOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_ino;
}

// The files that differ between two snapshots, for the assertion message.
std::string Differences(const Snapshot& expected, const Snapshot& found) {
    std::string names;
    for (const auto& [name, kept] : expected) {
        const auto at = found.find(name);
        if (at == found.end()) {
            names += " " + name + " (gone)";
        } else if (!(at->second == kept)) {
            // The mode is looked at first, so a file that differs in both is listed as (mode).
            names += " " + name + (at->second.Mode == kept.Mode ? " (bytes)" : " (mode)");
        }
    }
    for (const auto& [name, kept] : found) {
        if (!expected.contains(name)) names += " " + name + " (new)";
    }
    return names;
}

// A collection as users have them: untagged files, ID3v1 tags, padded ID3v2
// tags and ID3v2 tags without room (which must grow), read-only files, a
// playlist the run replaces and folders that get new ones.
void MakeCollection(const std::string& music) {
    const TagValues other{"Other", "Other", "Other"};
    WriteMp3(At(music, "Rock/Alpha - One.mp3"));
    WriteMp3(At(music, "Rock/Beta - Two.mp3"), {.Id3v1 = other});
    WriteMp3(At(music, "Rock/Gamma - Three.mp3"), {.Id3v2 = other});
    WriteMp3(At(music, "Rock/Live/Delta - Four.mp3"),
             {.Frames = 40, .Id3v2 = TagValues{"D", "F", "L"}, .Id3v2Padding = false});
    WriteMp3(At(music, "Jazz/Epsilon - Five.mp3"),
             {.Id3v1 = other, .Id3v2 = other, .Id3v2Version = 4, .Id3v2Padding = false});
    // These values already match the name and folder, so an ID3v2 run can find nothing to change
    // here. The ID3v1 run still writes the file, as it has no ID3v1 tag.
    WriteMp3(At(music, "Jazz/Zeta - Six.mp3"), {.Id3v2 = TagValues{"Zeta", "Six", "Jazz"}});
    WriteMp3(At(music, "Loose - Seven.mp3"), {.Id3v2 = other, .Id3v2Padding = false});
    test::WriteBytes(At(music, "Rock/AllRock.m3u"), "an old playlist\n");
    // The modes come after the writes, since a mode without write permission can stop a file from
    // being filled. They differ, 0444 and 0400, so that an undo giving both files the same mode
    // would show.
    fs::permissions(At(music, "Rock/Beta - Two.mp3"), fs::perms(0444));
    fs::permissions(At(music, "Jazz/Epsilon - Five.mp3"), fs::perms(0400));
}

// A collection in `music_` and the program's own files in `state_`.
class UndoLastRunTest : public testing::Test {
  protected:
    void SetUp() override {
        music_ = disk_ / "music";
        MakeCollection(music_);
    }

    // The writer and its tag object live for one call, so what they hold is let go before a test
    // reads or undoes the files. The object refers to the writer and so is declared after it.
    RunSummary Tag(TagVersion version) {
        RunOptions options;
        options.StartFolder = music_;
        options.TagVersion = version;
        options.LogPath = state_ / "korvalin.log";
        options.JournalFolder = state_ / "journal";
        Recorder observer;
        Id3v2Tag id3v2;
        TagObjectFor<Id3v2Tag> object(id3v2);
        return RunTagging(options, observer, &object);
    }

    UndoSummary Undo(Recorder& observer, bool dryRun = false) {
        UndoOptions options;
        options.StartFolder = music_;
        options.DryRun = dryRun;
        options.LogPath = state_ / "korvalin.log";
        options.JournalFolder = state_ / "journal";
        return UndoLastRun(options, observer);
    }

    std::string In(std::string_view name) const { return At(music_, name); }

    TempDir disk_;
    TempDir state_;
    std::string music_;
};

struct Place {
    std::string Name;
    std::optional<FileSystemKind> Kind;  // none: the test disk
    bool Inserts;                        // space is inserted and taken out in place
};
// GoogleTest finds this function by argument lookup and prints the name instead of the raw bytes
// of the parameter.
void PrintTo(const Place& place, std::ostream* out) { *out << place.Name; }

#ifdef _WIN32
// NTFS inserts no space into a file: a tag grows and shrinks through a copy.
constexpr bool DiskInserts = false;
#else
constexpr bool DiskInserts = true;
#endif

class UndoLastRunOn : public UndoLastRunTest, public testing::WithParamInterface<Place> {
  protected:
    // A place without a Kind uses the plain fixture's folder. Otherwise the music goes onto the
    // mount, while log, record and journal stay in the temporary folder state_.
    void SetUp() override {
        if (!GetParam().Kind) {
            UndoLastRunTest::SetUp();
            return;
        }
        mounted_.emplace(*GetParam().Kind);
        // GTEST_SKIP returns from SetUp, and GoogleTest then leaves out the test body, so no test
        // runs with music_ empty.
        if (!mounted_->Mounted()) GTEST_SKIP() << mounted_->SkipReason();
        music_ = JoinPath(mounted_->Path(), "music");
        MakeCollection(music_);
    }

    std::optional<test::MountedFileSystem> mounted_;
};

TEST_P(UndoLastRunOn, PutsBackEveryFileAndPlaylistOfTheLastRunByteForByteWithItsMode) {
    const Snapshot original = Take(music_);
    const RunSummary first = Tag(TagVersion::Id3v1);
    ASSERT_EQ(first.ErrorEntries, 0);
    ASSERT_EQ(first.FilesWritten, 7);
    ASSERT_NE(Take(music_), original) << "the run changed nothing to undo";

    Recorder observer;
    const UndoSummary undone = Undo(observer);
    EXPECT_TRUE(undone.RecordFound);
    EXPECT_EQ(undone.FilesRestored, 7);
    EXPECT_EQ(undone.PlaylistsRestored, 2) << "AllRock.m3u replaced, AllJazz.m3u made";
    EXPECT_EQ(undone.ErrorEntries, 0) << testing::PrintToString(observer.errors);
    const Snapshot afterUndo = Take(music_);
    EXPECT_EQ(afterUndo, original) << "differ:" << Differences(original, afterUndo);

    // ID3v2 on top of ID3v1: tags that grow by whole blocks, in place or
    // through copies, are put back as they were after the ID3v1 run.
    ASSERT_EQ(Tag(TagVersion::Id3v1).ErrorEntries, 0);
    const Snapshot withId3v1 = Take(music_);
    const std::string grows = "Rock/Live/Delta - Four.mp3";
    // Taken after the ID3v1 run and before the ID3v2 run, so the inode at the end is the same only
    // if both the growing and the undo kept the file.
    const ino_t inode = InodeOf(In(grows));
    const RunSummary second = Tag(TagVersion::Id3v2);
    ASSERT_EQ(second.ErrorEntries, 0);
    ASSERT_GT(second.FilesWritten, 0);
    ASSERT_GT(fs::file_size(In(grows)), withId3v1.at(grows).Bytes.size()) << "no tag grew";
    const UndoSummary undoneAgain = Undo(observer);
    EXPECT_EQ(undoneAgain.FilesRestored, second.FilesWritten);
    EXPECT_EQ(undoneAgain.ErrorEntries, 0) << testing::PrintToString(observer.errors);
    const Snapshot afterSecondUndo = Take(music_);
    EXPECT_EQ(afterSecondUndo, withId3v1) << "differ:" << Differences(withId3v1, afterSecondUndo);
    if (GetParam().Inserts) {
        EXPECT_EQ(InodeOf(In(grows)), inode) << "the tag did not shrink in place";
    }

    // The ID3v1 run made before the ID3v2 run is not undone in turn: the later run took over the
    // record, and the undo above used it up.
    EXPECT_FALSE(Undo(observer).RecordFound) << "the record of an undone run is gone";
    EXPECT_TRUE(fs::is_empty(state_ / "journal")) << "no journal outlives the undo";
}

INSTANTIATE_TEST_SUITE_P(Places, UndoLastRunOn,
                         testing::Values(Place{"Disk", std::nullopt, DiskInserts},
                                         Place{"Xfs", FileSystemKind::Xfs, true},
                                         Place{"Tmpfs", FileSystemKind::Tmpfs, false},
                                         Place{"Btrfs", FileSystemKind::Btrfs, false}),
                         [](const testing::TestParamInfo<Place>& info) { return info.param.Name; });

// Five entries are changed in five ways: appended bytes, an older time alone, an equal copy under
// the same name, a removal and a longer playlist. That leaves Beta, Epsilon and Loose among the
// seven tagged files, plus the new AllJazz.m3u, for the undo.
TEST_F(UndoLastRunTest, AFileChangedSinceTheRunIsLeftAloneAndReported) {
    ASSERT_EQ(Tag(TagVersion::Id3v1).ErrorEntries, 0);
    struct Change {
        std::string Name;
        std::function<void(const std::string& path)> Make;
    };
    const std::vector<Change> changes = {
        {"Rock/Alpha - One.mp3",
         [](const std::string& path) { std::ofstream(path, std::ios::app) << "appended"; }},
        {"Rock/Gamma - Three.mp3",
         [](const std::string& path) {
             // Content and size stay as the run left them; the time alone must be enough to count
             // as a change.
             fs::last_write_time(path, fs::last_write_time(path) - std::chrono::hours(1));
         }},
        {"Rock/Live/Delta - Four.mp3",
         [](const std::string& path) {
             // The copy holds the same bytes, so a comparison of content alone would miss that
             // another file has taken the name.
             fs::copy_file(path, path + ".new");
             fs::rename(path + ".new", path);
         }},
        {"Jazz/Zeta - Six.mp3", [](const std::string& path) { fs::remove(path); }},
        {"Rock/AllRock.m3u",
         [](const std::string& path) { std::ofstream(path, std::ios::app) << "mine.mp3\n"; }},
    };
    for (const Change& change : changes) change.Make(In(change.Name));
    const Snapshot changed = Take(music_);

    // The dry run comes first and must leave the record in place, or the real undo below would
    // find nothing. Its one list takes files and playlists together, 3 + 1 = 4.
    Recorder dry;
    const UndoSummary wouldDo = Undo(dry, true);
    EXPECT_EQ(Take(music_), changed) << "a dry run touched the files";
    EXPECT_EQ(dry.restored.size(), 4u) << "three files and the new AllJazz.m3u";
    EXPECT_EQ(wouldDo.FilesLeftAlone, 5);

    Recorder observer;
    const UndoSummary undone = Undo(observer);
    EXPECT_EQ(undone.FilesRestored, 3);
    EXPECT_EQ(undone.PlaylistsRestored, 1);
    EXPECT_EQ(undone.FilesLeftAlone, 5);
    EXPECT_EQ(undone.ErrorEntries, 5);
    const Snapshot after = Take(music_);
    for (const Change& change : changes) {
        EXPECT_EQ(after.contains(change.Name), changed.contains(change.Name)) << change.Name;
        if (after.contains(change.Name)) {
            EXPECT_TRUE(after.at(change.Name) == changed.at(change.Name))
                << change.Name << " was changed since the run and must be left as it is";
        }
        EXPECT_NE(std::find(observer.errors.begin(), observer.errors.end(), In(change.Name)),
                  observer.errors.end())
            << change.Name << " is not reported";
    }
    EXPECT_FALSE(after.contains("Jazz/AllJazz.m3u")) << "the playlist the run made is gone";
    EXPECT_NE(test::ReadBytes(state_ / "korvalin.log").find(In("Rock/Alpha - One.mp3")),
              std::string::npos);
    // The record is used up even though five entries were left alone, so a second undo does not
    // try them again.
    EXPECT_FALSE(Undo(observer).RecordFound);
}

// The undo would otherwise delete this playlist, as the run made it. Here the name leads to a file
// outside the start folder, so neither the link nor its target may be removed or written.
TEST_F(UndoLastRunTest, APlaylistTheRunMadeWhoseNameALinkHasTakenSinceIsLeftAloneAndReported) {
    ASSERT_EQ(Tag(TagVersion::Id3v1).ErrorEntries, 0);
    const std::string made = In("Jazz/AllJazz.m3u");
    const std::string mine = disk_ / "mine.m3u";  // outside the start folder
    test::WriteBytes(mine, "mine.mp3\n");
    fs::remove(test::FsPath(made));
    if (!test::MakeLink(mine, made)) GTEST_SKIP() << "no symbolic link can be made here";

    Recorder observer;
    const UndoSummary undone = Undo(observer);
    EXPECT_EQ(undone.FilesLeftAlone, 1);
    EXPECT_EQ(undone.FilesAsBefore, 0) << "a link in its place is not the playlist gone";
    EXPECT_EQ(undone.ErrorEntries, 1);
    EXPECT_EQ(observer.errors, std::vector<std::string>{made});
    EXPECT_TRUE(fs::is_symlink(test::FsPath(made))) << "the link was touched";
    EXPECT_EQ(test::ReadBytes(mine), "mine.mp3\n");
}

// Had the rerun put an empty record in place of the first, the undo would restore 0 files instead
// of 7.
TEST_F(UndoLastRunTest, ARunThatChangesNothingLeavesTheRecordOfTheRunBefore) {
    const Snapshot original = Take(music_);
    ASSERT_GT(Tag(TagVersion::Id3v1).FilesWritten, 0);
    const RunSummary rerun = Tag(TagVersion::Id3v1);
    ASSERT_EQ(rerun.FilesWritten, 0);

    Recorder observer;
    const UndoSummary undone = Undo(observer);
    EXPECT_EQ(undone.FilesRestored, 7);
    EXPECT_EQ(Take(music_), original);
}

// A rerun that writes no tag still makes writable again the files made
// read-only since: those modes join the record of the run before instead of
// taking its place, so that undo puts back that run's bytes and the modes from
// before it.
TEST_F(UndoLastRunTest, ARunThatChangesModesAloneKeepsTheRecordOfTheRunBefore) {
    const Snapshot original = Take(music_);
    ASSERT_GT(Tag(TagVersion::Id3v1).FilesWritten, 0);
    // Before the first run Beta was 0444, Epsilon 0400 and Loose had the mode it was created with.
    // The undo must bring back those modes and not the 0444 set here, which Epsilon and Loose make
    // visible.
    for (const char* name :
         {"Rock/Beta - Two.mp3", "Jazz/Epsilon - Five.mp3", "Loose - Seven.mp3"}) {
        fs::permissions(In(name), fs::perms(0444));
    }
    const RunSummary rerun = Tag(TagVersion::Id3v1);
    ASSERT_EQ(rerun.FilesWritten, 0);
    ASSERT_EQ(rerun.ErrorEntries, 0);

    Recorder observer;
    const UndoSummary undone = Undo(observer);
    const Snapshot undoneSnapshot = Take(music_);
    EXPECT_TRUE(undoneSnapshot == original) << "differ:" << Differences(original, undoneSnapshot);
    EXPECT_EQ(undone.FilesRestored, 7);
    EXPECT_EQ(undone.ErrorEntries, 0) << testing::PrintToString(observer.errors);
}

TEST_F(UndoLastRunTest, ARecordOthersCouldHavePutThereIsNotTrusted) {
#ifdef _WIN32
    GTEST_SKIP() << "Windows says who may write a file by its access list, which no mode "
                    "bits of this test set";
#endif
    ASSERT_GT(Tag(TagVersion::Id3v1).FilesWritten, 0);
    const Snapshot tagged = Take(music_);
    // The record lies beside the log under this name. Mode 0777 lets other accounts write it,
    // which is reason enough for the undo to act as if there were none.
    fs::permissions(state_ / "korvalin.undo", fs::perms(0777));
    Recorder observer;
    EXPECT_FALSE(Undo(observer).RecordFound);
    EXPECT_EQ(Take(music_), tagged);
}

}  // namespace
}  // namespace korvalin
