// Crash trials of undo: the real program, ended as by kill -9 right after a
// step of putting a run's changes back. The next undo, before anything else,
// clears what the killed one left unfinished and puts back the rest: then
// every file and playlist is byte for byte, mode included, as it was before
// the run, and nothing is left to undo.
#include <gtest/gtest.h>

#include <cctype>
#include <filesystem>
#include <map>
#include <optional>
#include <string>

#include "reliability/reliability_support.h"
#include "support/native_path.h"
#include "support/scoped_env.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NativePath;
using test::TagValues;

// Tags that grow, tags rewritten within their room, untagged files, a
// read-only file and a playlist the run replaces.
void WriteTree(const std::string& music) {
    for (int i = 0; i < 9; ++i) {
        const std::string n = std::to_string(i);
        test::Mp3Fixture fixture;
        fixture.Frames = 30 + i * 7;
        if (i % 3 == 1) {
            fixture.Id3v2 = TagValues{"Old " + n, "Old", "Old"};
            fixture.Id3v2Padding = false;
            fixture.Id3v1 = fixture.Id3v2;
        } else if (i % 3 == 2) {
            fixture.Id3v2 = TagValues{"Old " + n, std::string(6000, 'L'), "Old album"};
            fixture.Id3v2Version = 4;
        }
        test::WriteMp3(music + NativePath("/Album/Artist " + n + " - Song " + n + ".mp3"), fixture);
    }
    fs::permissions(test::FsPath(music + NativePath("/Album/Artist 4 - Song 4.mp3")),
                    fs::perms(0444));
    test::WriteBytes(music + NativePath("/Album/AllAlbum.m3u"), "an older playlist\n");
}

using Snapshot = std::map<std::string, std::pair<std::string, fs::perms>>;

// The files whose bytes or mode differ between two snapshots, or that only
// one has.
std::vector<std::string> Differing(const Snapshot& one, const Snapshot& other) {
    std::vector<std::string> paths;
    for (const auto& [path, kept] : one) {
        const auto found = other.find(path);
        if (found == other.end() || found->second != kept) paths.push_back(path);
    }
    for (const auto& [path, kept] : other) {
        if (!one.contains(path)) paths.push_back(path);
    }
    return paths;
}

Snapshot Take(const std::string& folder) {
    Snapshot snapshot;
    for (const auto& entry : fs::recursive_directory_iterator(test::FsPath(folder))) {
        if (!entry.is_regular_file()) continue;
        const std::string path = test::PathText(entry.path());
        snapshot[path] = {test::ReadBytes(path), entry.status().permissions()};
    }
    return snapshot;
}

struct Trial {
    std::string Tag;      // the tag the undone run wrote
    std::string Step;     // where the first undo ends
    bool OnTmpfs;         // no space can be taken out there: copies replace the files
    bool AsUser = false;  // without root's rights, which pass over a read-only mode
};

void PrintTo(const Trial& trial, std::ostream* out) {
    *out << trial.Tag << " undo ended after " << trial.Step
         << (trial.OnTmpfs ? " on a tmpfs" : " on the test disk")
         << (trial.AsUser ? " as a user" : "");
}

class UndoCrashTrials : public testing::TestWithParam<Trial> {};

TEST_P(UndoCrashTrials, TheNextUndoPutsBackEverythingAsItWasBeforeTheRun) {
    const Trial& trial = GetParam();
    std::optional<test::WithoutRootRights> user;
    if (trial.AsUser) {
        user.emplace();
        if (!user->Active()) GTEST_SKIP() << "cannot give up root's rights";
    }
    const test::TrialFolder folder(trial.OnTmpfs);
    if (!folder.Mounted()) GTEST_SKIP() << folder.SkipReason();
    const std::string music = folder.Music();
    WriteTree(music);
    const Snapshot before = Take(music);
    const test::Korvalin korvalin;
    const test::ProgramEnd run = korvalin.Tag(music, {"--tag", trial.Tag, "--quiet"});
    ASSERT_TRUE(run.Sound() && run.ExitCode == 0) << run.Err;
    const Snapshot tagged = Take(music);
    ASSERT_TRUE(tagged != before) << "the run changed nothing";

    {
        const test::ScopedEnv crash("KORVALIN_CRASH_AFTER", trial.Step);
        const test::ProgramEnd killed = korvalin.Undo(music, {"--quiet"});
        ASSERT_EQ(killed.Signal, test::KillSignal)
            << "the undo did not reach " << trial.Step << ": " << killed.Err;
    }
    ASSERT_FALSE(test::NamesIn(korvalin.home / "korvalin.undo").empty())
        << "the killed undo had finished: the trial shows nothing";

    const test::ProgramEnd next = korvalin.Undo(music, {"--quiet"});
    EXPECT_TRUE(next.Sound() && next.ExitCode == 0) << next.Err;
    const Snapshot after = Take(music);
    for (const auto& [path, kept] : before) {
        ASSERT_TRUE(after.contains(path)) << path << " is gone";
        EXPECT_TRUE(after.at(path).first == kept.first) << path << " differs";
        EXPECT_EQ(after.at(path).second, kept.second) << path << " has another mode";
    }
    EXPECT_EQ(after.size(), before.size()) << "files were left behind";
    EXPECT_EQ(test::NamesIn(korvalin.journals), std::vector<std::string>{});
    EXPECT_EQ(test::NamesIn(korvalin.home / "korvalin.undo"), std::vector<std::string>{})
        << "the record of an undone run is kept";
}

#ifdef _WIN32
// No Windows file system takes space out of a file's start: a tag that shrank
// back is put back through a copy, on the test disk as on a tmpfs elsewhere.
const Trial Trials[] = {
    Trial{"id3v2", "journal-recorded", false},     Trial{"id3v2", "start-written#3", false},
    Trial{"id3v2", "batch-flushed", false},        Trial{"id3v2", "journal-retired", false},
    Trial{"id3v1", "undo-file-restored#4", false}, Trial{"id3v2", "copy-written#2", false},
    Trial{"id3v2", "copy-placed#2", false}};
#else
const Trial Trials[] = {
    Trial{"id3v2", "journal-recorded", false}, Trial{"id3v2", "space-inserted#2", false},
    Trial{"id3v2", "start-written#3", false}, Trial{"id3v2", "batch-flushed", false},
    Trial{"id3v2", "journal-retired", false}, Trial{"id3v1", "undo-file-restored#4", false},
    Trial{"id3v2", "copy-written#2", true}, Trial{"id3v2", "copy-placed#2", true},
    // The read-only file's bytes go back in the batch that is cut short.
    Trial{"id3v2", "space-inserted#2", false, true}, Trial{"id3v2", "batch-flushed", false, true},
    Trial{"id3v1", "undo-file-restored#4", false, true}};
#endif

INSTANTIATE_TEST_SUITE_P(Steps, UndoCrashTrials, testing::ValuesIn(Trials),
                         [](const testing::TestParamInfo<Trial>& info) {
                             std::string name = info.param.Tag + "_" + info.param.Step +
                                                (info.param.OnTmpfs ? "_on_tmpfs" : "_on_disk") +
                                                (info.param.AsUser ? "_as_user" : "");
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

// A run killed after it wrote its undo record and before it put the record in
// place leaves a file that no later run must trip over or leave lying about.
TEST(UndoRecordCrash, ARunKilledAsItPutsItsRecordInPlaceLeavesNothingBehindTheNextRun) {
    const test::TrialFolder folder(false);
    const std::string music = folder.Music();
    test::WriteMp3(music + NativePath("/Album/Artist 0 - Song 0.mp3"));
    test::WriteMp3(music + NativePath("/Album/Artist 1 - Song 1.mp3"),
                   {.Id3v2 = TagValues{"Old", "Old", "Old"}, .Id3v2Padding = false});
    const Snapshot before = Take(music);
    const test::Korvalin korvalin;
    {
        const test::ScopedEnv crash("KORVALIN_CRASH_AFTER", "undo-record-made");
        const test::ProgramEnd end = korvalin.Tag(music, {"--tag", "id3v2", "--quiet"});
        ASSERT_EQ(end.Signal, test::KillSignal) << "the run did not reach the step: " << end.Err;
    }
    EXPECT_EQ(Differing(before, Take(music)), std::vector<std::string>{})
        << "changed before the run's record was in place";

    const test::ProgramEnd next = korvalin.Tag(music, {"--tag", "id3v2", "--quiet"});
    EXPECT_TRUE(next.Sound() && next.ExitCode == 0) << next.Err;
    const std::vector<std::string> records = test::NamesIn(korvalin.home / "korvalin.undo");
    ASSERT_EQ(records.size(), 1u) << "beside the record: " << testing::PrintToString(records);
    EXPECT_TRUE(records[0].ends_with(".undo")) << records[0];

    const test::ProgramEnd undo = korvalin.Undo(music);
    EXPECT_TRUE(undo.Sound() && undo.ExitCode == 0) << undo.Err;
    EXPECT_EQ(Differing(before, Take(music)), std::vector<std::string>{})
        << "not put back by the undo";
}

}  // namespace
}  // namespace korvalin
