// Kills the real program at random moments of a run over a tree of MP3 files
// and checks what a user would find afterwards: right after the kill, at most
// the file at hand hiding its tag behind inserted zeros; every file still MPEG
// audio with its audio bytes unchanged and either its old or its new tag, or
// the edit another tagger made between the kill and the next run, never a mix;
// the log at worst missing its closing lines; nothing outside the music folder
// changed; and nothing left behind once the next run has been through. The number of trials and
// files is small by default; set KORVALIN_KILL_TRIALS, KORVALIN_KILL_FILES (and KORVALIN_KILL_SEED
// to repeat a series) for long series, as tests/reliability/kill_trials.sh does.
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <random>
#include <set>
#include <thread>

#include "durable/start_rewrite_journal.h"
#include "reliability/reliability_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TagValues;

constexpr int AlbumCount = 4;

int Setting(const char* name, int fallback) {
    const char* value = std::getenv(name);
    return value != nullptr && *value != '\0' ? std::atoi(value) : fallback;
}

struct Planned {
    std::string Relative;   // below the music folder
    TagValues Id3v1Before;  // empty values when it has no such tag
    TagValues Id3v2Before;
    TagValues After;  // what the run derives from the name and folder
    std::string Audio;
};

// A tree that makes the run take every way of writing: a tag appended or
// created (the file is replaced), a tag overwritten in place, a change spread
// over pages (replaced), and files that already agree.
std::vector<Planned> WriteTree(const std::string& music, int files) {
    std::vector<Planned> planned;
    for (int i = 0; i < files; ++i) {
        char number[16];
        std::snprintf(number, sizeof number, "%03d", i);
        const std::string album = "Album " + std::to_string(i % AlbumCount + 1);
        Planned file;
        file.Relative = album + "/Artist " + number + " - Song " + number + ".mp3";
        file.After = {std::string("Artist ") + number, std::string("Song ") + number, album};
        const TagValues old = {std::string("Old artist ") + number, "Old song", "Old album"};
        test::Mp3Fixture fixture;
        fixture.Frames = 20 + (i * 37) % 180;
        switch (i % 5) {
            case 0:
                break;
            case 1:
                fixture.Id3v1 = old;
                fixture.Id3v2 = old;
                break;
            case 2:
                fixture.Id3v1 = old;
                break;
            case 3:
                fixture.Id3v2 = TagValues{old.Artist, std::string(6000, 'L'), old.Album};
                fixture.Id3v2Version = 4;
                break;
            case 4:
                fixture.Id3v1 = file.After;
                fixture.Id3v2 = file.After;
                break;
        }
        file.Id3v1Before = fixture.Id3v1.value_or(TagValues{});
        file.Id3v2Before = fixture.Id3v2.value_or(TagValues{});
        const std::string path = music + "/" + file.Relative;
        test::WriteMp3(path, fixture);
        file.Audio = test::AudioBytes(path);
        planned.push_back(std::move(file));
    }
    return planned;
}

// What another tagger writes into some files between a kill and the next run.
const std::string OtherTaggersComment = "Edited by another tagger";

// Every file below `folder` with its bytes, to tell that nothing changed.
std::map<std::string, std::string> Contents(const std::string& folder) {
    std::map<std::string, std::string> contents;
    for (const auto& entry : fs::recursive_directory_iterator(folder)) {
        if (entry.is_regular_file()) contents[entry.path()] = test::ReadBytes(entry.path());
    }
    return contents;
}

struct Tally {
    int Killed = 0;      // ended by the kill
    int EndedFirst = 0;  // finished before the kill came
    int MidRun = 0;      // killed with some files new and some still old
    int FilesChecked = 0;
    int OldSeen = 0;
    int NewSeen = 0;
    int LeftoversSeen = 0;
    int CutPlaylistsSeen = 0;
    int Restored = 0;    // files whose unfinished change the journal undid
    int Edited = 0;      // files another tagger changed after a kill
    int MostZeroed = 0;  // files starting with inserted zeros right after one kill
};

// What a file holds right now, against what it held and what it should get.
// Returns 1 when the tag of `version` is the new one, 0 when the old one.
// A file that another tagger edited must keep that edit as well.
int CheckFile(const std::string& music, const Planned& file, int version, bool edited = false) {
    const std::string path = music + "/" + file.Relative;
    SCOPED_TRACE(path);
    if (edited) {
        EXPECT_EQ(test::CommentWithTagLib(path, version), OtherTaggersComment)
            << "the other tagger's edit was lost";
    }
    EXPECT_TRUE(test::TagLibTakesAsMpeg(path)) << "TagLib does not take the file as MPEG audio";
    EXPECT_TRUE(test::AudioBytes(path) == file.Audio) << "the audio bytes changed";
    const TagValues v1 = test::ReadId3v1WithTagLib(path);
    const TagValues v2 = test::ReadId3v2WithTagLib(path);
    const TagValues& written = version == 1 ? v1 : v2;
    const TagValues& before = version == 1 ? file.Id3v1Before : file.Id3v2Before;
    const TagValues& other = version == 1 ? v2 : v1;
    const TagValues& otherBefore = version == 1 ? file.Id3v2Before : file.Id3v1Before;
    EXPECT_TRUE(written == before || written == file.After)
        << "ID3v" << version << " tag is neither the old " << test::Describe(before)
        << " nor the new " << test::Describe(file.After) << ": " << test::Describe(written);
    EXPECT_TRUE(other == otherBefore)
        << "the tag the run does not write changed: " << test::Describe(other);
    return written == file.After ? 1 : 0;
}

// The lines of one album's playlist as a complete run writes it, sorted: the
// run lists files in the order the folder gives them.
std::vector<std::string> ExpectedPlaylist(const std::string& music,
                                          const std::vector<Planned>& files,
                                          const std::string& album) {
    std::vector<std::string> lines;
    for (const Planned& file : files) {
        if (file.Relative.starts_with(album + "/")) lines.push_back(music + "/" + file.Relative);
    }
    std::sort(lines.begin(), lines.end());
    return lines;
}

// The sorted lines of a playlist file; a cut last line is kept as it is, so
// that it differs from every whole one.
std::vector<std::string> PlaylistLines(const std::string& path) {
    bool cut = false;
    std::vector<std::string> lines = test::LogLines(test::ReadBytes(path), &cut);
    if (cut) lines.back() += " (cut)";
    std::sort(lines.begin(), lines.end());
    return lines;
}

class KillTrials : public testing::TestWithParam<int> {};

TEST_P(KillTrials, AKilledRunLeavesEveryFileWholeAndTheNextRunFinishesTheJob) {
    const int version = GetParam();
    const std::string tagOption = version == 1 ? "id3v1" : "id3v2";
    const int trials = Setting("KORVALIN_KILL_TRIALS", 5);
    const int fileCount = Setting("KORVALIN_KILL_FILES", 80);
    const unsigned seed = static_cast<unsigned>(
        Setting("KORVALIN_KILL_SEED", static_cast<int>(std::random_device{}() >> 1)));
    SCOPED_TRACE("KORVALIN_KILL_SEED=" + std::to_string(seed));
    std::mt19937 random(seed);

    test::Korvalin korvalin;
    test::TempDir work;
    const std::string pristine = work / "pristine";
    const std::vector<Planned> files = WriteTree(pristine, fileCount);

    // How long the program takes to start and to do a whole run, so that the
    // kills land anywhere from its start to its end.
    const auto timed = [&](const std::string& folder) {
        const auto start = std::chrono::steady_clock::now();
        const test::ProgramEnd end = korvalin.Tag(folder, {"--tag", tagOption, "--quiet"});
        EXPECT_TRUE(end.Sound() && end.ExitCode == 0) << end.Err;
        return std::chrono::duration<double, std::micro>(std::chrono::steady_clock::now() - start);
    };
    fs::create_directory(work / "empty");
    const double startup = timed(work / "empty").count();
    fs::copy(pristine, work / "measured", fs::copy_options::recursive);
    const double whole = timed(work / "measured").count();
    ASSERT_FALSE(HasFailure()) << "an uninterrupted run must succeed";
    std::uniform_real_distribution<double> killAt(startup / 2, whole * 0.9);
    std::bernoulli_distribution editedByAnother(0.1);
    const std::map<std::string, std::string> outside = Contents(pristine);

    Tally tally;
    std::size_t logSeen = test::ReadBytes(korvalin.log).size();
    // On a busy machine every run of a short series can end before its kill,
    // as the runs are timed only once: the series goes on then, up to four
    // times its length, until one run has been killed.
    const auto goOn = [&](int trial) {
        return trial < trials || (tally.Killed == 0 && trial < 4 * trials);
    };
    for (int trial = 0; goOn(trial) && !HasFailure(); ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
        const std::string music = work / ("trial" + std::to_string(trial));
        fs::copy(pristine, music, fs::copy_options::recursive);

        const pid_t child = test::StartProgram(
            korvalin.TagArguments(music, {"--tag", tagOption, "--quiet"}), work / "err");
        std::this_thread::sleep_for(std::chrono::duration<double, std::micro>(killAt(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        if (WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL) {
            ++tally.Killed;
        } else {
            ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0)
                << "a run that ended by itself must be clean: " << test::ReadBytes(work / "err");
            ++tally.EndedFirst;
        }

        // What every other program sees right after the kill.
        int zeroed = 0;
        for (const Planned& file : files) {
            zeroed += test::StartsWithInsertedZeros(music + "/" + file.Relative) ? 1 : 0;
        }
        EXPECT_LE(zeroed, 1) << "files hide their tag behind inserted zeros after the kill";
        tally.MostZeroed = std::max(tally.MostZeroed, zeroed);

        // Another tagger edits some files in place before the next run.
        std::set<std::string> edited;
        for (const Planned& file : files) {
            const std::string path = music + "/" + file.Relative;
            if (!editedByAnother(random) || test::StartsWithInsertedZeros(path)) continue;
            test::SetCommentWithTagLib(path, version, OtherTaggersComment);
            edited.insert(path);
        }
        tally.Edited += static_cast<int>(edited.size());

        // What the next run does before anything else: undo what the killed
        // run left unfinished, as its journal tells, and leave alone what
        // another program changed since. Done here, so that the files can be
        // checked before the next run tags them.
        for (const UndoneRewrite& undone : RecoverInterruptedRewrites(korvalin.journals, music)) {
            if (edited.contains(undone.Path)) {
                EXPECT_TRUE(undone.What == UndoneRewrite::Outcome::LeftAlone)
                    << undone.Path << ": another tagger's edit was not left alone";
            } else {
                EXPECT_TRUE(undone.What == UndoneRewrite::Outcome::Restored ||
                            undone.What == UndoneRewrite::Outcome::Untouched)
                    << undone.Path << ": " << undone.Reason;
            }
            tally.Restored += undone.What == UndoneRewrite::Outcome::Restored;
        }
        const auto isEdited = [&](const Planned& file) {
            return edited.contains(music + "/" + file.Relative);
        };
        int newFiles = 0;
        for (const Planned& file : files)
            newFiles += CheckFile(music, file, version, isEdited(file));
        tally.FilesChecked += fileCount;
        tally.NewSeen += newFiles;
        tally.OldSeen += fileCount - newFiles;
        if (newFiles > 0 && newFiles < fileCount) ++tally.MidRun;
        tally.LeftoversSeen += static_cast<int>(test::LeftoverCopies(music).size());
        for (int album = 1; album <= AlbumCount; ++album) {
            const std::string name = "Album " + std::to_string(album);
            const std::string playlist = music + "/" + name + "/All" + name + ".m3u";
            if (fs::exists(playlist) &&
                PlaylistLines(playlist) != ExpectedPlaylist(music, files, name)) {
                ++tally.CutPlaylistsSeen;
            }
        }

        const std::string log = test::ReadBytes(korvalin.log);
        bool cut = false;
        const std::vector<std::string> killedBlock = test::LogLines(log.substr(logSeen), &cut);
        EXPECT_FALSE(cut) << "the killed run left half a line in the log";
        EXPECT_TRUE(test::IsBlockWithoutEntriesUpTo(killedBlock, killedBlock.size()))
            << "the killed run's block is more than its lines cut short:\n"
            << log.substr(logSeen);
        logSeen = log.size();

        // The next run finishes the job and clears what the killed one left.
        const test::ProgramEnd next = korvalin.Tag(music, {"--tag", tagOption, "--quiet"});
        EXPECT_TRUE(next.Sound() && next.ExitCode == 0) << next.Err;
        for (const Planned& file : files) {
            EXPECT_EQ(CheckFile(music, file, version, isEdited(file)), 1)
                << file.Relative << " was not tagged";
        }
        EXPECT_EQ(test::LeftoverCopies(music), std::vector<std::string>{});
        for (int album = 1; album <= AlbumCount; ++album) {
            const std::string name = "Album " + std::to_string(album);
            EXPECT_EQ(PlaylistLines(music + "/" + name + "/All" + name + ".m3u"),
                      ExpectedPlaylist(music, files, name));
        }
        const std::string after = test::ReadBytes(korvalin.log);
        const std::vector<std::string> nextBlock = test::LogLines(after.substr(logSeen));
        EXPECT_TRUE(nextBlock.size() == 5 && test::IsBlockWithoutEntriesUpTo(nextBlock, 5))
            << "the next run's block is not whole and without entries:\n"
            << after.substr(logSeen);
        logSeen = after.size();
        fs::remove_all(music);
    }

    EXPECT_TRUE(Contents(pristine) == outside) << "a file outside the music folder changed";
    std::printf(
        "[ kill trials ] ID3v%d, seed %u: %d trials, %d killed (%d mid-run), %d ended "
        "before the kill; %d files checked (%d old, %d new); at most %d with inserted zeros "
        "after a kill; %d edited by another tagger after kills, every edit kept; %d unfinished "
        "changes undone; %d leftover copies and %d cut playlists seen after kills; all cleared "
        "by the next run\n",
        version, seed, tally.Killed + tally.EndedFirst, tally.Killed, tally.MidRun,
        tally.EndedFirst, tally.FilesChecked, tally.OldSeen, tally.NewSeen, tally.MostZeroed,
        tally.Edited, tally.Restored, tally.LeftoversSeen, tally.CutPlaylistsSeen);
    RecordProperty("trials", tally.Killed + tally.EndedFirst);
    RecordProperty("killed", tally.Killed);
    RecordProperty("files_checked", tally.FilesChecked);
    EXPECT_GT(tally.Killed, 0) << "no trial was killed during its run";
}

INSTANTIATE_TEST_SUITE_P(Versions, KillTrials, testing::Values(1, 2),
                         [](const testing::TestParamInfo<int>& info) {
                             return "Id3v" + std::to_string(info.param);
                         });

}  // namespace
}  // namespace korvalin
