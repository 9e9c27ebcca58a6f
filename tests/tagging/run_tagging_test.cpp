/*
 * Runs the tagging over temporary folders and checks what holds on both POSIX and Windows. A
 * recording observer collects status texts, the busy pointer, progress and announced changes,
 * which are compared with the summary and with the files and logs on disk. The tests cover which
 * files are taken up, how progress is counted, which options are refused, a very long list and a
 * dry run that must leave the disk as it was.
 */
#include "tagging/run_tagging.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <map>
#include <tuple>

#include "id3v2/id3v2_tag.h"
#include "run_tagging_test_support.h"
#include "support/mp3_fixture.h"
#include "support/native_path.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"

namespace korvalin {
namespace {

using test::NativePath;
using test::Options;
using test::RecordingObserver;
using test::TempDir;

TEST(RunTagging, AFolderWithoutMp3FilesOnlyLogsItsOpeningAndClosingLines) {
    TempDir music, logs;
    test::WriteBytes(music / "notes.txt", "x");
    RecordingObserver observer;
    const RunSummary summary = RunTagging(Options(music, logs), observer, nullptr);
    EXPECT_EQ(observer.statuses,
              (std::vector<std::string>{"Looking for files...", "Working...", "Done..."}));
    // The pointer is switched on once and off once, even though there is nothing to tag.
    EXPECT_EQ(observer.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(summary.FilesListed, 1);
    EXPECT_EQ(summary.Mp3Files, 0);
    EXPECT_EQ(summary.ErrorEntries, 0);
    const std::string log = test::ReadBytes(logs / "korvalin.log");
    std::size_t lines = 0;
    // Each step moves past the two bytes of the line end just found; without it, find would return
    // the same place forever.
    for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 5u) << log;
}

TEST(RunTagging, TakesUpFilesByTheirLowerCasedExtensionAndReportsTheirPlaceInTheWholeList) {
    TempDir music, logs;
    // Only the part after the last dot counts: "c.mp3.bak" ends in "bak", and "mp3" has no
    // extension at all.
    const std::pair<std::string, bool> names[] = {
        {"a.MP3", true}, {"b.Mp3", true}, {"c.mp3.bak", false}, {"mp3", false}, {"d.mp3", true},
    };
    for (const auto& [name, taken] : names) test::WriteMp3(music / name);
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> tag(id3v2);
    RecordingObserver observer;
    RunOptions options = Options(music, logs);
    options.TagVersion = TagVersion::Id3v2;
    const RunSummary summary = RunTagging(options, observer, &tag);
    EXPECT_EQ(summary.Mp3Files, 3);
    EXPECT_EQ(summary.FilesWritten, 3);
    for (const auto& [name, taken] : names) {
        // None of the names has a separator, so a file that is taken up gets the Artist UNKNOWN,
        // while one left alone still reads as empty.
        EXPECT_EQ(test::ReadId3v2WithTagLib(music / name).Artist, taken ? "UNKNOWN" : "")
            << name << " was taken up wrongly";
    }
    ASSERT_EQ(observer.progress.size(), 3u);
    for (const auto& [current, last] : observer.progress) {
        // Five files are listed, so the last index is 4, although only three of them report
        // progress.
        EXPECT_EQ(last, 4) << "the last index counts every listed file";
        EXPECT_LE(current, 4);
    }
}

TEST(RunTagging, ASingleFileShowsProgressZeroOfZero) {
    TempDir music, logs;
    test::WriteMp3(music / "A - B.mp3");
    RecordingObserver observer;
    RunTagging(Options(music, logs), observer, nullptr);
    // Both numbers are indexes counted from zero, so a list of one file gives 0 and 0.
    EXPECT_EQ(observer.progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
}

TEST(RunTagging, RefusesAnEmptyOrMissingFolderAndAnUnopenableLogWithTheBusyPointerOff) {
    TempDir music, logs;
    struct Case {
        std::string name, folder, log;
    };
    // The first three rows have a usable log path and a bad folder, the last one the reverse, so
    // each row has a single cause to be refused.
    const Case cases[] = {
        {"empty folder", "", logs / "a.log"},
        {"blank folder", "   ", logs / "a.log"},
        {"missing folder", music / "missing", logs / "a.log"},
        {"log in a missing folder", music.Path(), logs / NativePath("missing/a.log")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingObserver observer;
        RunOptions options = Options(music, logs);
        options.StartFolder = c.folder;
        options.LogPath = c.log;
        EXPECT_THROW(RunTagging(options, observer, nullptr), Failure);
        // A run may be refused before the pointer is switched on or after. The empty case is
        // tested first because back() must not be called on an empty vector.
        EXPECT_TRUE(observer.busy.empty() || observer.busy.back() == false);
        EXPECT_TRUE(observer.statuses.empty());
    }
    // Checked after all rows: a refused folder must not leave a log file behind either.
    EXPECT_TRUE(std::filesystem::is_empty(logs.Path()));
}

TEST(RunTagging, ProcessesAListOfFortyThousandFilesToItsEnd) {
    if (test::UnderWine()) {
        // Wine finds a name by reading the whole folder (Linux names are
        // case-sensitive, Windows names are not), so each new file costs as
        // much as the files before it: 40,000 take more than ten minutes.
        GTEST_SKIP() << "Wine makes 40,000 files in one folder far too slowly";
    }
    TempDir music, logs;
    constexpr int count = 40'000;
    for (int i = 0; i < count; ++i) {
        test::WriteBytes(music / ("Artist - Song " + std::to_string(i) + ".mp3"), "");
    }
    RecordingObserver observer;
    RunOptions options = Options(music, logs);
    options.DryRun = true;
    const RunSummary summary = RunTagging(options, observer, nullptr);
    EXPECT_EQ(summary.Mp3Files, count);
    ASSERT_EQ(observer.progress.size(), static_cast<std::size_t>(count));
    // Counted from zero, the last of 40,000 files is 39,999 of 39,999.
    EXPECT_EQ(observer.progress.back(),
              (std::pair<std::int64_t, std::int64_t>{count - 1, count - 1}));
    // The files are empty and have no tag, while each name gives an Artist and a Song, so all of
    // them would be changed.
    EXPECT_EQ(observer.wouldChange.size(), static_cast<std::size_t>(count));
}

// Every entry below `folder`: its path, kind and permissions (on Windows the
// read-only attribute), and bytes. Links are not followed.
std::map<std::string, std::tuple<std::filesystem::file_type, std::filesystem::perms, std::string>>
TreeOf(const std::string& folder) {
    std::map<std::string,
             std::tuple<std::filesystem::file_type, std::filesystem::perms, std::string>>
        tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        // Describes the entry itself, so a link is recorded as a link and not as what it points
        // to.
        const std::filesystem::file_status status = entry.symlink_status();
        const std::string path = entry.path().string();
        tree[path] = {status.type(), status.permissions(),
                      entry.is_regular_file() ? test::ReadBytes(path) : std::string()};
    }
    return tree;
}

TEST(RunTagging, ADryRunWritesNothingAtAllAndReportsEachChangeInTheOrderOfTheRule) {
    TempDir music, state;
    const std::string changing = music / NativePath("Rock/Nordlys - Harbour.mp3");
    test::WriteMp3(changing, {.Id3v1 = test::TagValues{"Old", "Older", "Rock"}});
    test::WriteMp3(music / NativePath("Rock/Same - Song.mp3"),
                   {.Id3v1 = test::TagValues{"Same", "Song", "Rock"}});
    // A real run would delete this leftover copy, so its presence in the second listing shows that
    // the dry run cleans up nothing.
    test::WriteBytes(music / NativePath("Rock/.Same - Song.mp3.korvalin-a1B2c3"), "left over");
    std::filesystem::permissions(changing, std::filesystem::perms(0444));
    // Taken after the mode is set, so that a file made writable by the run would differ from this
    // record.
    const auto before = TreeOf(music.Path());

    RunOptions options;
    options.StartFolder = music.Path();
    options.LogPath = state / "korvalin.log";
    options.JournalFolder = state / "journal";
    options.UndoFolder = state / "undo";
    options.DryRun = true;
    RecordingObserver observer;
    const RunSummary summary = RunTagging(options, observer, nullptr);

    // The name "Nordlys - Harbour" differs from the tag in both fields, and the Song is reported
    // first. "Same - Song" agrees with its tag and is not reported.
    EXPECT_EQ(observer.changes,
              (std::vector<std::string>{changing + ": Song \"Older\" -> \"Harbour\"",
                                        changing + ": Artist \"Old\" -> \"Nordlys\""}));
    // In a dry run this counts the file that would have been written.
    EXPECT_EQ(summary.FilesWritten, 1);
    EXPECT_EQ(summary.FilesUnchanged, 1);
    EXPECT_EQ(summary.ErrorEntries, 0);
    EXPECT_TRUE(TreeOf(music.Path()) == before)
        << "a dry run changed a file, a mode or a name, or wrote a playlist";
    // Log, journal and undo records would all go below this folder, so an empty listing rules out
    // each of them at once.
    EXPECT_EQ(test::NamesIn(state.Path()), std::vector<std::string>{})
        << "a dry run wrote a log, a lock, a journal or an undo record";
}

}  // namespace
}  // namespace korvalin
