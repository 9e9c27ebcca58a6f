/*
 * Runs the tagging over temporary folders that hold what a POSIX file system allows: line breaks
 * in names, symbolic links, pipes, mode bits and a limit on open files. Each test builds its tree
 * first, then calls RunTagging with options pointing at a music and a log folder. The outcome is
 * judged by the summary, by what the observer recorded, and by the log, playlists and files found
 * on disk afterwards.
 */
#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <algorithm>
#include <filesystem>

#include "id3v2/id3v2_tag.h"
#include "run_tagging_test_support.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "tagging/run_tagging.h"

namespace korvalin {
namespace {

using test::Options;
using test::RecordingObserver;
using test::TempDir;

TEST(RunTagging, APlaylistLeavesOutANameWithALineBreakAndTheLogSaysSo) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - B.mp3");
    test::WriteMp3(music / "Rock/Line\nBreak - Song.mp3");
    RecordingObserver observer;
    RunOptions options = Options(music, logs);
    options.PlaylistPerTopFolder = true;
    const RunSummary summary = RunTagging(options, observer, nullptr);
    // Both files are taken up as MP3 files; the line break costs the second one only its place in
    // the playlist and adds the one error entry.
    EXPECT_EQ(summary.Mp3Files, 2);
    EXPECT_EQ(summary.ErrorEntries, 1);
    // A playlist holds one path per line, so a name with a line break in it would read as two
    // entries. Only the other file is expected, closed by "\r\n".
    EXPECT_EQ(test::ReadBytes(music / "Rock/AllRock.m3u"), music / "Rock/A - B.mp3\r\n");
    const std::string log = test::ReadBytes(logs / "korvalin.log");
    // The log shows the line break as a backslash and an "n", which keeps the entry on one line.
    EXPECT_NE(log.find("Line\\nBreak - Song.mp3\" -- Source: TopLevelPlaylists"), std::string::npos)
        << log;
}

TEST(RunTagging, NeverWritesThroughALinkThatLeadsOutsideTheStartFolder) {
    TempDir music, elsewhere, logs;
    const std::string outsideFile = elsewhere / "Other - Song.mp3";
    test::WriteMp3(outsideFile);
    test::WriteMp3(elsewhere / "Folder/In - Linked.mp3");
    // Without a write bit, the file would show by its mode if the run had made it writable through
    // the link, even if no byte had changed.
    ASSERT_EQ(::chmod(outsideFile.c_str(), 0444), 0);
    std::filesystem::create_symlink(outsideFile, music / "Link - Song.mp3");
    std::filesystem::create_symlink(elsewhere / "Folder", music / "Linked folder");
    // A link inside is not followed either: what it names is taken up under
    // its own name, or, like this one, not at all.
    test::WriteMp3(music / "inside.bin");
    ASSERT_EQ(::chmod((music / "inside.bin").c_str(), 0444), 0);
    std::filesystem::create_symlink(music / "inside.bin", music / "Inner - Link.mp3");
    // The bytes are taken after the whole tree is set up and before the run, as the comparison
    // needs the state the run started from.
    const std::string outsideBytes = test::ReadBytes(outsideFile);
    const std::string linkedBytes = test::ReadBytes(elsewhere / "Folder/In - Linked.mp3");
    const std::string insideBytes = test::ReadBytes(music / "inside.bin");

    RecordingObserver observer;
    const RunSummary summary = RunTagging(Options(music, logs), observer, nullptr);
    EXPECT_EQ(summary.Mp3Files, 0);
    // One entry each for the linked file and the linked folder, which lead outside. The link to
    // inside.bin stays within the start folder and adds none.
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

TEST(RunTagging, CountsAndShowsProgressOverFilesOnly) {
    TempDir music, logs;
    test::WriteMp3(music / "A - B.mp3");
    test::WriteBytes(music / "notes.txt", "text");
    test::WriteMp3(music / "Sub/C - D.mp3");
    // A link to a file is a file listed; the other links hold none, and a
    // pipe is never listed at all.
    std::filesystem::create_symlink(music / "Sub/C - D.mp3", music / "Favourite.mp3");
    std::filesystem::create_directory_symlink(music / "Sub", music / "Alias");
    std::filesystem::create_symlink(music / "gone.mp3", music / "Dangling.mp3");
    std::filesystem::create_symlink("/dev/null", music / "Null.mp3");
    // Opening a pipe for reading waits until someone opens it for writing, so a run that tried to
    // read this one would hang here.
    ASSERT_EQ(::mkfifo((music / "Pipe.mp3").c_str(), 0644), 0);

    RecordingObserver observer;
    const RunSummary summary = RunTagging(Options(music, logs), observer, nullptr);
    // The four are the two MP3 files, notes.txt and the link Favourite.mp3. Only the first two
    // count as MP3 files, since a link is not followed.
    EXPECT_EQ(summary.FilesListed, 4);
    EXPECT_EQ(summary.Mp3Files, 2);
    EXPECT_EQ(summary.ErrorEntries, 0) << test::ReadBytes(logs / "korvalin.log");
    ASSERT_EQ(observer.progress.size(), 2u);
    for (const auto& [current, last] : observer.progress) {
        // Four files listed make 3 the last index, counted from zero, although progress is shown
        // just for the two MP3 files.
        EXPECT_EQ(last, 3) << "the progress counts what the summary counts";
        EXPECT_LE(current, 3);
    }
}

TEST(RunTagging, ARunRemovesOnlyCopiesThatAnInterruptedReplacementLeftBehind) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - B.mp3");
    // A leftover copy has a leading dot, the name of the file it was to replace, ".korvalin-" and
    // six letters or digits. Each name in the next list breaks one part of that pattern and has to
    // stay.
    const std::vector<std::string> leftovers = {"Rock/.A - B.mp3.korvalin-a1B2c3",
                                                "Rock/.AllRock.m3u.korvalin-ZZZZZZ"};
    const std::vector<std::string> others = {"Rock/.A - B.mp3.korvalin-a1B2c",  // too short
                                             "Rock/A - B.mp3.korvalin-a1B2c3",  // not hidden
                                             "Rock/.A - B.mp3.korvalin-a1B2c!"};
    for (const auto& name : leftovers) test::WriteBytes(music / name, "partial copy");
    for (const auto& name : others) test::WriteBytes(music / name, "keep");
    // The name fits the pattern, but it is a link and not a copy, so it must outlive the run.
    std::filesystem::create_symlink(music / "Rock/A - B.mp3", music / "Rock/.link.korvalin-abcdef");

    // Directory iteration has no fixed order, so the names are sorted before they are compared.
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
    // The dry run has to come first: the real run deletes the leftovers, after which there would
    // be nothing left to show that a dry run spares them.
    options.DryRun = true;
    RunTagging(options, observer, nullptr);
    EXPECT_EQ(names(), all) << "a dry run deletes nothing";

    options.DryRun = false;
    RunTagging(options, observer, nullptr);
    // The whole folder is compared, so this also shows that the run left no copy of its own
    // behind.
    EXPECT_EQ(names(), kept);
}

TEST(RunTagging, AStoppedRunClosesItsLogAndListsWhatItDidInThePlaylists) {
    TempDir music, logs;
    for (const char* name : {"Rock/A - One.mp3", "Rock/A - Two.mp3", "Rock/A - Three.mp3"}) {
        test::WriteMp3(music / name);
    }
    struct StoppingObserver final : RecordingObserver {
        std::vector<std::string> errors;
        // Turns true once the progress of the first MP3 file is recorded, so the run ends with one
        // of the three files done.
        bool StopRequested() override { return progress.size() == 1; }
        void ErrorLogged(const std::string& text, const std::string&) override {
            errors.push_back(text);
        }
    } observer;
    // The link leads out of the start folder and gives exactly one error entry, whose text is the
    // path of the link.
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
    // Which of the three files comes first depends on the order of the listing, so the tagged ones
    // are counted and not looked up by name.
    int tagged = 0;
    for (const auto& entry : std::filesystem::directory_iterator(music / "Rock")) {
        if (entry.path().extension() == ".mp3" &&
            !test::ReadId3v1WithTagLib(entry.path()).Artist.empty()) {
            ++tagged;
        }
    }
    EXPECT_EQ(tagged, 1) << "files after the stop were touched";
}

// The process's soft limit of open files, lowered for as long as it lives.
class LowerOpenFileLimit {
  public:
    explicit LowerOpenFileLimit(rlim_t files) {
        EXPECT_EQ(::getrlimit(RLIMIT_NOFILE, &before_), 0);
        rlimit lowered = before_;
        // Only the soft limit goes down. The hard limit stays, and so an ordinary process may
        // raise the soft one again in the destructor.
        lowered.rlim_cur = files;
        EXPECT_EQ(::setrlimit(RLIMIT_NOFILE, &lowered), 0);
    }
    ~LowerOpenFileLimit() { ::setrlimit(RLIMIT_NOFILE, &before_); }

  private:
    rlimit before_{};
};

TEST(RunTagging, TagsACollectionOfSinglesWhoseTagsGrowUnderALowLimitOfOpenFiles) {
    // One song per folder, each tag too small for the new values: every file
    // waits in a batch, and with it its folder.
    TempDir music, logs;
    // More than twice the limit of 64 set below, so a run that kept one file open for each waiting
    // song would run out.
    constexpr int Singles = 150;
    test::Mp3Fixture small;
    small.Id3v2 = test::TagValues{"A", "B", "C"};
    // Without padding the longer values don't fit into the old tag, and the file has to be
    // rewritten.
    small.Id3v2Padding = false;
    for (int single = 0; single < Singles; ++single) {
        const std::string number = std::to_string(single);
        test::WriteMp3(music / ("Single " + number + "/Artist " + number + " - Song.mp3"), small);
    }
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> tag(id3v2);
    RecordingObserver observer;
    RunOptions options = Options(music, logs);
    options.TagVersion = TagVersion::Id3v2;
    RunSummary summary;
    {
        // The limit covers the run alone: the files are written before it and read back after it
        // has been restored.
        const LowerOpenFileLimit limit(64);
        summary = RunTagging(options, observer, &tag);
    }
    EXPECT_EQ(summary.FilesWritten, Singles) << test::ReadBytes(logs / "korvalin.log");
    EXPECT_EQ(summary.ErrorEntries, 0);
    EXPECT_EQ(test::ReadId3v2WithTagLib(music / "Single 99/Artist 99 - Song.mp3").Artist,
              "Artist 99");
}

}  // namespace
}  // namespace korvalin
