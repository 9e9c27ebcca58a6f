#include "tagging/run_tagging.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>
#include <map>

#include "id3v2/id3v2_tag.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::TempDir;

struct RecordingObserver : RunObserver {
    std::vector<std::string> statuses;
    std::vector<std::pair<std::int64_t, std::int64_t>> progress;
    std::vector<bool> busy;
    std::vector<std::string> wouldChange;
    std::vector<std::string> changes;  // "file: Field \"old\" -> \"new\""

    void ShowStatus(const std::string& text) override { statuses.push_back(text); }
    void ShowProgress(std::int64_t current, std::int64_t last) override {
        progress.emplace_back(current, last);
    }
    void SetBusy(bool on) override { busy.push_back(on); }
    void WouldChange(const std::string& file, const std::vector<FieldChange>& fields) override {
        wouldChange.push_back(file);
        for (const FieldChange& field : fields) {
            changes.push_back(file + ": " + field.Field + " \"" + field.OldValue + "\" -> \"" +
                              field.NewValue + "\"");
        }
    }
};

RunOptions Options(const TempDir& music, const TempDir& logs) {
    RunOptions options;
    options.StartFolder = music.Path();
    options.LogPath = logs / "korvalin.log";
    options.PlaylistPerTopFolder = false;
    return options;
}

TEST(RunTagging, AFolderWithoutMp3FilesOnlyLogsItsOpeningAndClosingLines) {
    TempDir music, logs;
    test::WriteBytes(music / "notes.txt", "x");
    RecordingObserver observer;
    const RunSummary summary = RunTagging(Options(music, logs), observer, nullptr);
    EXPECT_EQ(observer.statuses,
              (std::vector<std::string>{"Looking for files...", "Working...", "Done..."}));
    EXPECT_EQ(observer.busy, (std::vector<bool>{true, false}));
    EXPECT_EQ(summary.FilesListed, 1);
    EXPECT_EQ(summary.Mp3Files, 0);
    EXPECT_EQ(summary.ErrorEntries, 0);
    const std::string log = test::ReadBytes(logs / "korvalin.log");
    std::size_t lines = 0;
    for (std::size_t at = 0; (at = log.find("\r\n", at)) != std::string::npos; at += 2) ++lines;
    EXPECT_EQ(lines, 5u) << log;
}

TEST(RunTagging, TakesUpFilesByTheirLowerCasedExtensionAndReportsTheirPlaceInTheWholeList) {
    TempDir music, logs;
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
        EXPECT_EQ(test::ReadId3v2WithTagLib(music / name).Artist, taken ? "UNKNOWN" : "")
            << name << " was taken up wrongly";
    }
    ASSERT_EQ(observer.progress.size(), 3u);
    for (const auto& [current, last] : observer.progress) {
        EXPECT_EQ(last, 4) << "the last index counts every listed file";
        EXPECT_LE(current, 4);
    }
}

TEST(RunTagging, ASingleFileShowsProgressZeroOfZero) {
    TempDir music, logs;
    test::WriteMp3(music / "A - B.mp3");
    RecordingObserver observer;
    RunTagging(Options(music, logs), observer, nullptr);
    EXPECT_EQ(observer.progress, (std::vector<std::pair<std::int64_t, std::int64_t>>{{0, 0}}));
}

TEST(RunTagging, RefusesAnEmptyOrMissingFolderAndAnUnopenableLogWithTheBusyPointerOff) {
    TempDir music, logs;
    struct Case {
        std::string name, folder, log;
    };
    const Case cases[] = {
        {"empty folder", "", logs / "a.log"},
        {"blank folder", "   ", logs / "a.log"},
        {"missing folder", music / "missing", logs / "a.log"},
        {"log in a missing folder", music.Path(), logs / "missing/a.log"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        RecordingObserver observer;
        RunOptions options = Options(music, logs);
        options.StartFolder = c.folder;
        options.LogPath = c.log;
        EXPECT_THROW(RunTagging(options, observer, nullptr), Failure);
        EXPECT_TRUE(observer.busy.empty() || observer.busy.back() == false);
        EXPECT_TRUE(observer.statuses.empty());
    }
    EXPECT_TRUE(std::filesystem::is_empty(logs.Path()));
}

TEST(RunTagging, ProcessesAListOfFortyThousandFilesToItsEnd) {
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
    EXPECT_EQ(observer.progress.back(),
              (std::pair<std::int64_t, std::int64_t>{count - 1, count - 1}));
    EXPECT_EQ(observer.wouldChange.size(), static_cast<std::size_t>(count));
}

// Every entry below `folder`: its path, mode and bytes.
std::map<std::string, std::pair<unsigned, std::string>> TreeOf(const std::string& folder) {
    std::map<std::string, std::pair<unsigned, std::string>> tree;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(folder)) {
        struct stat status {};
        ::lstat(entry.path().c_str(), &status);
        tree[entry.path()] = {status.st_mode, entry.is_regular_file()
                                                  ? test::ReadBytes(entry.path())
                                                  : std::string()};
    }
    return tree;
}

TEST(RunTagging, ADryRunWritesNothingAtAllAndReportsEachChangeInTheOrderOfTheRule) {
    TempDir music, state;
    const std::string changing = music / "Rock/Nordlys - Harbour.mp3";
    test::WriteMp3(changing, {.Id3v1 = test::TagValues{"Old", "Older", "Rock"}});
    test::WriteMp3(music / "Rock/Same - Song.mp3",
                   {.Id3v1 = test::TagValues{"Same", "Song", "Rock"}});
    test::WriteBytes(music / "Rock/.Same - Song.mp3.korvalin-a1B2c3", "left over");
    ASSERT_EQ(::chmod(changing.c_str(), 0444), 0);
    const auto before = TreeOf(music.Path());

    RunOptions options;
    options.StartFolder = music.Path();
    options.LogPath = state / "korvalin.log";
    options.JournalFolder = state / "journal";
    options.UndoFolder = state / "undo";
    options.DryRun = true;
    RecordingObserver observer;
    const RunSummary summary = RunTagging(options, observer, nullptr);

    EXPECT_EQ(observer.changes,
              (std::vector<std::string>{changing + ": Song \"Older\" -> \"Harbour\"",
                                        changing + ": Artist \"Old\" -> \"Nordlys\""}));
    EXPECT_EQ(summary.FilesWritten, 1);
    EXPECT_EQ(summary.FilesUnchanged, 1);
    EXPECT_EQ(summary.ErrorEntries, 0);
    EXPECT_TRUE(TreeOf(music.Path()) == before)
        << "a dry run changed a file, a mode or a name, or wrote a playlist";
    EXPECT_EQ(test::NamesIn(state.Path()), std::vector<std::string>{})
        << "a dry run wrote a log, a lock, a journal or an undo record";
}

TEST(RunTagging, APlaylistLeavesOutANameWithALineBreakAndTheLogSaysSo) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - B.mp3");
    test::WriteMp3(music / "Rock/Line\nBreak - Song.mp3");
    RecordingObserver observer;
    RunOptions options = Options(music, logs);
    options.PlaylistPerTopFolder = true;
    const RunSummary summary = RunTagging(options, observer, nullptr);
    EXPECT_EQ(summary.Mp3Files, 2);
    EXPECT_EQ(summary.ErrorEntries, 1);
    EXPECT_EQ(test::ReadBytes(music / "Rock/AllRock.m3u"), music / "Rock/A - B.mp3\r\n");
    const std::string log = test::ReadBytes(logs / "korvalin.log");
    EXPECT_NE(log.find("Line\\nBreak - Song.mp3\" -- Source: TopLevelPlaylists"), std::string::npos)
        << log;
}

TEST(RunTagging, NeverWritesThroughALinkThatLeadsOutsideTheStartFolder) {
    TempDir music, elsewhere, logs;
    const std::string outsideFile = elsewhere / "Other - Song.mp3";
    test::WriteMp3(outsideFile);
    test::WriteMp3(elsewhere / "Folder/In - Linked.mp3");
    ASSERT_EQ(::chmod(outsideFile.c_str(), 0444), 0);
    std::filesystem::create_symlink(outsideFile, music / "Link - Song.mp3");
    std::filesystem::create_symlink(elsewhere / "Folder", music / "Linked folder");
    // A link inside is not followed either: what it names is taken up under
    // its own name, or, like this one, not at all.
    test::WriteMp3(music / "inside.bin");
    ASSERT_EQ(::chmod((music / "inside.bin").c_str(), 0444), 0);
    std::filesystem::create_symlink(music / "inside.bin", music / "Inner - Link.mp3");
    const std::string outsideBytes = test::ReadBytes(outsideFile);
    const std::string linkedBytes = test::ReadBytes(elsewhere / "Folder/In - Linked.mp3");
    const std::string insideBytes = test::ReadBytes(music / "inside.bin");

    RecordingObserver observer;
    const RunSummary summary = RunTagging(Options(music, logs), observer, nullptr);
    EXPECT_EQ(summary.Mp3Files, 0);
    EXPECT_EQ(summary.ErrorEntries, 2) << test::ReadBytes(logs / "korvalin.log");
    EXPECT_EQ(test::ReadBytes(outsideFile), outsideBytes);
    EXPECT_EQ(test::ReadBytes(elsewhere / "Folder/In - Linked.mp3"), linkedBytes);
    EXPECT_EQ(test::ReadBytes(music / "inside.bin"), insideBytes);
    struct stat status {};
    ASSERT_EQ(::stat(outsideFile.c_str(), &status), 0);
    EXPECT_EQ(status.st_mode & 0777, 0444u) << "not even the attributes change";
    const std::string log = test::ReadBytes(logs / "korvalin.log");
    for (const std::string& link : {music / "Link - Song.mp3", music / "Linked folder"}) {
        EXPECT_NE(log.find("\"" + link + "\" -- Source: RunTagging"), std::string::npos)
            << link << " is not named in the log:\n"
            << log;
    }
}

TEST(RunTagging, ARunRemovesOnlyCopiesThatAnInterruptedReplacementLeftBehind) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - B.mp3");
    const std::vector<std::string> leftovers = {"Rock/.A - B.mp3.korvalin-a1B2c3",
                                                "Rock/.AllRock.m3u.korvalin-ZZZZZZ"};
    const std::vector<std::string> others = {"Rock/.A - B.mp3.korvalin-a1B2c",  // too short
                                             "Rock/A - B.mp3.korvalin-a1B2c3",  // not hidden
                                             "Rock/.A - B.mp3.korvalin-a1B2c!"};
    for (const auto& name : leftovers) test::WriteBytes(music / name, "partial copy");
    for (const auto& name : others) test::WriteBytes(music / name, "keep");
    std::filesystem::create_symlink(music / "Rock/A - B.mp3", music / "Rock/.link.korvalin-abcdef");

    const auto names = [&] {
        std::vector<std::string> found;
        for (const auto& entry : std::filesystem::directory_iterator(music / "Rock")) {
            found.push_back("Rock/" + entry.path().filename().string());
        }
        std::sort(found.begin(), found.end());
        return found;
    };
    std::vector<std::string> kept = others;
    kept.push_back("Rock/.link.korvalin-abcdef");
    kept.push_back("Rock/A - B.mp3");
    std::vector<std::string> all = kept;
    all.insert(all.end(), leftovers.begin(), leftovers.end());
    std::sort(kept.begin(), kept.end());
    std::sort(all.begin(), all.end());

    RecordingObserver observer;
    RunOptions options = Options(music, logs);
    options.DryRun = true;
    RunTagging(options, observer, nullptr);
    EXPECT_EQ(names(), all) << "a dry run deletes nothing";

    options.DryRun = false;
    RunTagging(options, observer, nullptr);
    EXPECT_EQ(names(), kept);
}

TEST(RunTagging, AStoppedRunClosesItsLogAndListsWhatItDidInThePlaylists) {
    TempDir music, logs;
    for (const char* name : {"Rock/A - One.mp3", "Rock/A - Two.mp3", "Rock/A - Three.mp3"}) {
        test::WriteMp3(music / name);
    }
    struct StoppingObserver final : RecordingObserver {
        std::vector<std::string> errors;
        bool StopRequested() override { return progress.size() == 1; }
        void ErrorLogged(const std::string& text, const std::string&) override {
            errors.push_back(text);
        }
    } observer;
    std::filesystem::create_symlink("/etc", music / "Out");
    RunOptions options = Options(music, logs);
    options.PlaylistPerTopFolder = true;

    const RunSummary summary = RunTagging(options, observer, nullptr);
    EXPECT_TRUE(summary.Stopped);
    EXPECT_EQ(summary.Mp3Files, 1);
    EXPECT_EQ(summary.FilesWritten, 1);
    EXPECT_EQ(observer.errors, std::vector<std::string>{music / "Out"})
        << "each error entry reaches the observer";
    const std::string log = test::ReadBytes(logs / "korvalin.log");
    const std::size_t stopped =
        log.find("The run was stopped before its end; MP3 files taken up until then: 1.");
    EXPECT_NE(stopped, std::string::npos) << log;
    EXPECT_LT(stopped, log.find("Log closed at")) << log;
    const std::string playlist = test::ReadBytes(music / "Rock/AllRock.m3u");
    EXPECT_EQ(std::count(playlist.begin(), playlist.end(), '\n'), 1) << playlist;
    int tagged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(music / "Rock")) {
        if (entry.path().extension() == ".mp3" &&
            !test::ReadId3v1WithTagLib(entry.path()).Artist.empty()) {
            ++tagged;
        }
    }
    EXPECT_EQ(tagged, 1) << "files after the stop were touched";
}

}  // namespace
}  // namespace korvalin
