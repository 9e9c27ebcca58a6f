// Crash trials: the real program, ended as by kill -9 right after each step
// of the ID3v2 writes that must survive a crash (a test build stops itself
// where KORVALIN_CRASH_AFTER says). The next run over the same files, before
// anything else, undoes what the crashed one left unfinished: afterwards every
// file is MPEG audio TagLib reads, with its audio unchanged and its tag the
// old or the new one, and no journal of that run is left.
#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/path_style.h"
#include "durable/start_rewrite_journal.h"
#include "reliability/reliability_support.h"
#include "support/native_path.h"
#include "support/scoped_env.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NativePath;
using test::TagValues;

struct Planned {
    std::string Path;
    TagValues Before;  // the ID3v2 tag it starts with
    TagValues After;   // what the run derives from its name and folder
    std::string Audio;
};

// Untagged files and files with a tag without padding (the tag grows), and
// files whose long tag shrinks within its region (a change over many pages).
std::vector<Planned> WriteTree(const std::string& music) {
    std::vector<Planned> files;
    for (int i = 0; i < 9; ++i) {
        const std::string n = std::to_string(i);
        Planned file{music + NativePath("/Album/Artist " + n + " - Song " + n + ".mp3"),
                     {},
                     {"Artist " + n, "Song " + n, "Album"},
                     {}};
        test::Mp3Fixture fixture;
        fixture.Frames = 30 + i * 7;
        if (i % 3 == 1) {
            file.Before = {"Old " + n, "Old song", "Old album"};
            fixture.Id3v2Padding = false;
        } else if (i % 3 == 2) {
            file.Before = {"Old " + n, std::string(6000, 'L'), "Old album"};
            fixture.Id3v2Version = 4;
        }
        if (i % 3 != 0) fixture.Id3v2 = file.Before;
        test::WriteMp3(file.Path, fixture);
        file.Audio = test::AudioBytes(file.Path);
        files.push_back(std::move(file));
    }
    return files;
}

// Checks every file; the number whose ID3v2 tag is the new one.
int CheckFiles(const std::vector<Planned>& files) {
    int newOnes = 0;
    for (const Planned& file : files) {
        SCOPED_TRACE(file.Path);
        EXPECT_TRUE(test::TagLibTakesAsMpeg(file.Path)) << "TagLib does not take it as MPEG";
        EXPECT_TRUE(test::AudioBytes(file.Path) == file.Audio) << "the audio changed";
        const TagValues tag = test::ReadId3v2WithTagLib(file.Path);
        EXPECT_TRUE(tag == file.Before || tag == file.After)
            << "neither the old nor the new tag: " << test::Describe(tag);
        newOnes += tag == file.After ? 1 : 0;
    }
    return newOnes;
}

// The journals in `folder` that a run over `music` left, and files that a
// journal being made left.
std::vector<std::string> JournalsLeft(const std::string& folder, const std::string& music) {
    std::vector<std::string> left;
    for (const std::string& name : test::NamesIn(folder)) {
        const std::optional<JournalContent> journal =
            DecodeJournal(test::ReadBytes(folder + NativeStyle.Separator + name));
        if (!journal || journal->StartFolder.starts_with(music)) left.push_back(name);
    }
    return left;
}

int Count(const std::string& text, const std::string& part) {
    int count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) {
        ++count;
    }
    return count;
}

int ZeroedFiles(const std::vector<Planned>& files) {
    return static_cast<int>(std::count_if(files.begin(), files.end(), [](const Planned& file) {
        return test::StartsWithInsertedZeros(file.Path);
    }));
}

struct Trial {
    std::string Step;  // where the first run ends
    bool OnTmpfs;      // no space can be inserted there: the copies are replaced
    // Whether the crash leaves files that the next run restores; unknown
    // where it depends on the order in which the folder lists the files.
    std::optional<bool> Restores;
};

void PrintTo(const Trial& trial, std::ostream* out) {
    *out << trial.Step << (trial.OnTmpfs ? " on a tmpfs" : " on the test disk");
}

class CrashTrials : public testing::TestWithParam<Trial> {};

TEST_P(CrashTrials, TheNextRunUndoesWhatTheCrashedRunLeftAndTheRunAfterItFinishes) {
    const Trial& trial = GetParam();
    const test::TrialFolder folder(trial.OnTmpfs);
    if (!folder.Mounted()) GTEST_SKIP() << folder.SkipReason();
    const std::string music = folder.Music();
    const std::vector<Planned> files = WriteTree(music);
    const test::Korvalin korvalin;

    // Each step of the crash-free path is reached: the first runs end there.
    std::vector<std::string> steps = {trial.Step};
    if (trial.Step == "undo-space-removed") steps = {"start-written#2", trial.Step};
    for (const std::string& step : steps) {
        SCOPED_TRACE("ended after " + step);
        const test::ScopedEnv crash("KORVALIN_CRASH_AFTER", step);
        const test::ProgramEnd end = korvalin.Tag(music, {"--tag", "id3v2", "--quiet"});
        ASSERT_EQ(end.Signal, test::KillSignal)
            << "the run did not reach " << step << ": " << end.Err;
    }
    EXPECT_LE(ZeroedFiles(files), 1)
        << "files hide their tag behind inserted zeros after the crash";
    EXPECT_EQ(
        test::LeftoverCopies(music).size() > 0 || !JournalsLeft(korvalin.journals, music).empty(),
        true)
        << "the crash left nothing to clear: the trial shows nothing";

    // The next run (one that writes ID3v1 tags, so that the ID3v2 tags stay
    // as the recovery leaves them) restores before it does anything else.
    const std::size_t logBefore = test::ReadBytes(korvalin.log).size();
    const test::ProgramEnd next = korvalin.Tag(music, {"--tag", "id3v1", "--quiet"});
    EXPECT_TRUE(next.Sound() && next.ExitCode == 0) << next.Err;
    const std::string block = test::ReadBytes(korvalin.log).substr(logBefore);
    if (trial.Restores) {
        EXPECT_EQ(Count(block, "Restored after an interrupted run") > 0, *trial.Restores) << block;
    }
    EXPECT_TRUE(test::ErrorEntries(block).empty()) << block;
    CheckFiles(files);
    EXPECT_EQ(JournalsLeft(korvalin.journals, music), std::vector<std::string>{});
    EXPECT_EQ(test::LeftoverCopies(music), std::vector<std::string>{});

    const test::ProgramEnd last = korvalin.Tag(music, {"--tag", "id3v2", "--quiet"});
    EXPECT_TRUE(last.Sound() && last.ExitCode == 0) << last.Err;
    EXPECT_EQ(CheckFiles(files), static_cast<int>(files.size())) << "not every file was tagged";
    EXPECT_EQ(JournalsLeft(korvalin.journals, music), std::vector<std::string>{});
}

// A journal damaged on the disk after the crash (one byte of its first record
// changed): the next run puts back what the other records describe, says
// that the journal is damaged in one entry and keeps a copy of it.
TEST(DamagedJournal, TheRecordsPastADamagedOneAreRecoveredAndTheJournalIsKeptAside) {
    const test::TrialFolder folder(false);
    const std::string music = folder.Music();
    const std::vector<Planned> files = WriteTree(music);
    const test::Korvalin korvalin;
    {
        const test::ScopedEnv crash("KORVALIN_CRASH_AFTER", "start-written#2");
        const test::ProgramEnd end = korvalin.Tag(music, {"--tag", "id3v2", "--quiet"});
        ASSERT_EQ(end.Signal, test::KillSignal) << "the run did not reach the step: " << end.Err;
    }
    const std::vector<std::string> journals = JournalsLeft(korvalin.journals, music);
    ASSERT_EQ(journals.size(), 1u);
    const std::string journal = korvalin.journals + NativeStyle.Separator + journals[0];
    std::string bytes = test::ReadBytes(journal);
    const std::optional<JournalContent> whole = DecodeJournal(bytes);
    ASSERT_TRUE(whole.has_value());
    ASSERT_GE(whole->Rewrites.size(), 3u) << "too few records to show anything";
    const std::size_t first = bytes.find("RCD1");
    ASSERT_NE(first, std::string::npos);
    bytes[first + 16 + 20] ^= 0x40;  // in the first record's copy of its file's size
    test::WriteBytes(journal, bytes);

    const std::size_t logBefore = test::ReadBytes(korvalin.log).size();
    const test::ProgramEnd next = korvalin.Tag(music, {"--tag", "id3v1", "--quiet"});
    EXPECT_TRUE(next.Sound()) << next.Err;
    const std::vector<test::ErrorEntry> entries =
        test::ErrorEntries(test::ReadBytes(korvalin.log).substr(logBefore));
    ASSERT_EQ(entries.size(), 1u) << next.Err;
    EXPECT_NE(entries[0].Line.find("journal of an interrupted run is damaged"), std::string::npos)
        << entries[0].Line;
    EXPECT_TRUE(entries[0].Text.ends_with(".damaged")) << entries[0].Text;
    EXPECT_EQ(test::ReadBytes(entries[0].Text), bytes) << "the journal kept is not the one found";
    for (const std::string& name : JournalsLeft(korvalin.journals, music)) {
        EXPECT_FALSE(name.ends_with(".journal"))
            << name << ": the damaged journal is taken up still";
    }

    // The file the damaged record names cannot be put back; every other is.
    std::vector<Planned> others;
    for (const Planned& file : files) {
        if (!whole->Rewrites[0].Path.ends_with(
                fs::path(test::FsPath(file.Path)).filename().string())) {
            others.push_back(file);
        }
    }
    ASSERT_EQ(others.size(), files.size() - 1) << whole->Rewrites[0].Path;
    CheckFiles(others);
}

// What a user may do between a crash and the next run.
enum class Meanwhile {
    RenameTheAlbum,         // its folder gets the year: "Album" becomes "Album (2001)"
    EditWithAnotherTagger,  // every file whose tag shows is given a comment, in place
};

struct ChangeAfterCrash {
    std::string Step;  // where the first run ends
    Meanwhile What;
};

void PrintTo(const ChangeAfterCrash& trial, std::ostream* out) {
    *out << trial.Step
         << (trial.What == Meanwhile::RenameTheAlbum ? ", album renamed" : ", edited elsewhere");
}

class CrashThenAnotherChange : public testing::TestWithParam<ChangeAfterCrash> {};

// The next run finds each file the crashed run left unfinished by what it is,
// wherever it was moved below the start folder, and puts back only what the
// crashed run could have left: a tag another program wrote since is kept,
// its file left as it is, with one entry.
TEST_P(CrashThenAnotherChange, TheNextRunPutsBackOnlyWhatTheCrashedRunLeft) {
    const ChangeAfterCrash& trial = GetParam();
    const test::TrialFolder folder(false);
    const std::string music = folder.Music();
    std::vector<Planned> files = WriteTree(music);
    const test::Korvalin korvalin;
    {
        const test::ScopedEnv crash("KORVALIN_CRASH_AFTER", trial.Step);
        const test::ProgramEnd end = korvalin.Tag(music, {"--tag", "id3v2", "--quiet"});
        ASSERT_EQ(end.Signal, test::KillSignal) << "the run did not reach the step: " << end.Err;
    }
    ASSERT_FALSE(JournalsLeft(korvalin.journals, music).empty())
        << "the crash left nothing to recover: the trial shows nothing";

    const std::string comment = "Edited by another tagger";
    std::vector<std::string> edited;
    if (trial.What == Meanwhile::RenameTheAlbum) {
        const std::string album = music + NativePath("/Album");
        fs::rename(test::FsPath(album), test::FsPath(album + " (2001)"));
        for (Planned& file : files) file.Path.replace(0, album.size(), album + " (2001)");
    } else {
        for (const Planned& file : files) {
            if (test::StartsWithInsertedZeros(file.Path)) continue;
            test::SetCommentWithTagLib(file.Path, 2, comment);
            edited.push_back(file.Path);
        }
    }

    const std::size_t logBefore = test::ReadBytes(korvalin.log).size();
    const test::ProgramEnd next = korvalin.Tag(music, {"--tag", "id3v1", "--quiet"});
    EXPECT_TRUE(next.Sound()) << next.Err;
    const std::string block = test::ReadBytes(korvalin.log).substr(logBefore);
    CheckFiles(files);
    EXPECT_EQ(JournalsLeft(korvalin.journals, music), std::vector<std::string>{});
    if (trial.What == Meanwhile::RenameTheAlbum) {
        EXPECT_TRUE(test::ErrorEntries(block).empty()) << block;
        EXPECT_GT(Count(block, "Restored after an interrupted run: " + music +
                                   NativePath("/Album (2001)/")),
                  0)
            << block;
        return;
    }
    for (const std::string& path : edited) {
        EXPECT_EQ(test::CommentWithTagLib(path, 2), comment) << path << ": the edit was undone";
    }
    const std::vector<test::ErrorEntry> entries = test::ErrorEntries(block);
    EXPECT_FALSE(entries.empty()) << "no file the crashed run left was edited: " << block;
    for (const test::ErrorEntry& entry : entries) {
        EXPECT_NE(std::find(edited.begin(), edited.end(), entry.Text), edited.end()) << entry.Line;
        EXPECT_NE(entry.Line.find("changed since by another program"), std::string::npos)
            << entry.Line;
    }
}

#ifdef _WIN32
// No Windows file system inserts space at a file's start: a tag that grows
// always goes through a copy, on the test disk as on a tmpfs elsewhere, and
// only the tags rewritten within their room are written in place.
const Trial Trials[] = {
    Trial{"journal-recorded", false, false},      Trial{"start-written#2", false, true},
    Trial{"copy-written#2", false, std::nullopt}, Trial{"batch-flushed", false, true},
    Trial{"copy-placed#2", false, true},          Trial{"journal-retired", false, false}};
#else
const Trial Trials[] = {
    Trial{"journal-recorded", false, false},     Trial{"space-inserted#2", false, true},
    Trial{"start-written#4", false, true},       Trial{"batch-flushed", false, true},
    Trial{"journal-retired", false, false},      Trial{"undo-space-removed", false, std::nullopt},
    Trial{"copy-written#2", true, std::nullopt}, Trial{"batch-flushed", true, true},
    Trial{"copy-placed#2", true, true}};
#endif

#ifdef _WIN32
const char* const StepsBeforeRetiring[] = {"start-written#2", "batch-flushed"};
#else
const char* const StepsBeforeRetiring[] = {"space-inserted#2", "start-written#4", "batch-flushed"};
#endif

std::vector<ChangeAfterCrash> ChangesAfterCrashes() {
    std::vector<ChangeAfterCrash> trials;
    for (const char* step : StepsBeforeRetiring) {
        for (const Meanwhile what : {Meanwhile::RenameTheAlbum, Meanwhile::EditWithAnotherTagger}) {
            trials.push_back({step, what});
        }
    }
    return trials;
}

INSTANTIATE_TEST_SUITE_P(Steps, CrashThenAnotherChange, testing::ValuesIn(ChangesAfterCrashes()),
                         [](const testing::TestParamInfo<ChangeAfterCrash>& info) {
                             std::string name = info.param.Step;
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name + (info.param.What == Meanwhile::RenameTheAlbum
                                                ? "_album_renamed"
                                                : "_edited_elsewhere");
                         });

INSTANTIATE_TEST_SUITE_P(Steps, CrashTrials, testing::ValuesIn(Trials),
                         [](const testing::TestParamInfo<Trial>& info) {
                             std::string name =
                                 info.param.Step + (info.param.OnTmpfs ? "_on_tmpfs" : "_on_disk");
                             for (char& c : name) {
                                 if (!std::isalnum(static_cast<unsigned char>(c))) c = '_';
                             }
                             return name;
                         });

}  // namespace
}  // namespace korvalin
