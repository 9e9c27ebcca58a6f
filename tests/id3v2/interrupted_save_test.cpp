#include <gtest/gtest.h>

#ifdef _WIN32
#include "platform/child_process_windows.h"
#else
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <cstdlib>
#include <random>
#include <string>
#include <vector>

#include "durable/start_rewrite_journal.h"
#include "id3v2/id3v2_files.h"
#include "id3v2/id3v2_tag.h"
#include "platform/app_files.h"
#include "platform/file_access.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::TagValues;

// Every tag a file may hold: the one it starts with and those the writer cycles
// through. Lengths differ, so that saves write in place, replace the file
// (changes spread over pages) and grow the tag.
const std::vector<TagValues> States = {
    {"Nordlys", "Harbour", "Best.Of"},
    {"Nordlyz", "Harbour", "Best.Of"},
    {"Nordlys", std::string(6000, 'L'), "Best.Of"},
    {"Кино", "Группа крови", "Звезда"},
    {"Nordlys", "Harbour (live)", ""},
};

struct Watched {
    std::string Path;
    std::string Audio;
    test::OtherContent Other;
};

// A killed save may leave a file with its tag half written, or with room
// inserted in front of the old tag; the journal tells the next run how to undo
// that, and after it every file is whole, with the old or the new tag.
// The exit code of a writer whose save raised a Failure.
constexpr int WriterFailed = 3;

[[noreturn]] void WriteUntilKilled(const std::vector<Watched>& files) {
    Id3v2Tag tag;
    for (std::size_t round = 1;; ++round) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            const TagValues& values = States[(round + i) % States.size()];
            try {
                tag.FileName(files[i].Path);
                tag.Read();
                tag.Artist(values.Artist);
                tag.Song(values.Song);
                tag.Album(values.Album);
                tag.Save();
            } catch (...) {
                std::_Exit(WriterFailed);
            }
        }
    }
}

#ifdef _WIN32
// Windows has no fork(): the writer is this program started again, which
// makes the file named first when it is about to write.
const bool startedAsWriter =
    test::ActAsChildFor("id3v2-writer", [](const std::vector<std::string>& arguments) {
        std::vector<Watched> files;
        for (std::size_t i = 1; i < arguments.size(); ++i) files.push_back({arguments[i], {}, {}});
        test::WriteBytes(arguments.at(0), "");
        WriteUntilKilled(files);
    });
#endif

std::size_t LeftoverCopies(const std::string& folder) {
    const auto names = test::NamesIn(folder);
    return static_cast<std::size_t>(std::count_if(
        names.begin(), names.end(),
        [](const std::string& name) { return name.find(".korvalin-") != std::string::npos; }));
}

void ExpectWhole(const Watched& file) {
    SCOPED_TRACE(file.Path);
    ASSERT_EQ(test::Id3v2Version(file.Path) != 0, true) << "no ID3v2 tag TagLib can read";
    const TagValues values = test::ReadId3v2WithTagLib(file.Path);
    EXPECT_TRUE(std::any_of(States.begin(), States.end(),
                            [&](const TagValues& state) { return values == state; }))
        << "tag is neither the old nor the new one: " << test::Describe(values);
    EXPECT_EQ(test::AudioBytes(file.Path), file.Audio) << "audio changed";
    EXPECT_TRUE(test::ReadOtherContent(file.Path) == file.Other) << "other frames or tags changed";
}

TEST(Id3v2TagInterrupted, AKilledSaveLeavesEveryFileWholeWithTheOldOrTheNewTag) {
    test::TempDir dir;
#ifdef _WIN32
    const test::TempDir signals;
#endif
    std::vector<Watched> files;
    for (int i = 0; i < 6; ++i) {
        const std::string path = dir / ("song" + std::to_string(i) + ".mp3");
        if (i < 4) {
            test::WriteRichMp3(path, i % 2 == 0 ? 3 : 4, States[0], 150);
        } else {
            test::Mp3Fixture fixture;
            fixture.Frames = 150;
            fixture.Id3v1 = States[0];
            fixture.Id3v2 = States[0];
            fixture.Id3v2Version = 3 + i % 2;
            test::WriteMp3(path, fixture);
        }
        files.push_back({path, test::AudioBytes(path), test::ReadOtherContent(path)});
    }

    const unsigned seed = std::random_device{}();
    SCOPED_TRACE("seed " + std::to_string(seed));
    std::mt19937 random(seed);
    std::uniform_int_distribution<int> delayMicroseconds(0, 25000);
    std::size_t leftoversSeen = 0;
    std::size_t changesSeen = 0;  // files found holding another tag than at the start

    for (int trial = 0; trial < 100; ++trial) {
        SCOPED_TRACE("trial " + std::to_string(trial));
#ifdef _WIN32
        // Timed from the writer's first save on, not from the start of a
        // process, which takes Windows far longer than the saves.
        const std::string ready = signals / ("ready" + std::to_string(trial));
        std::vector<std::string> arguments = {ready};
        for (const Watched& file : files) arguments.push_back(file.Path);
        test::ChildProcess writer("id3v2-writer", arguments);
        ASSERT_TRUE(writer.Started());
        ASSERT_TRUE(test::AppearsWithin(ready, 60000)) << "the writer did not start";
        ::Sleep(static_cast<DWORD>(delayMicroseconds(random) / 1000));
        writer.Kill();
        ASSERT_EQ(writer.Wait(0), 1) << "the writer stopped by itself: a save raised a Failure";
#else
        const pid_t child = ::fork();
        ASSERT_GE(child, 0);
        if (child == 0) WriteUntilKilled(files);
        ::usleep(static_cast<useconds_t>(delayMicroseconds(random)));
        ::kill(child, SIGKILL);
        int status = 0;
        ASSERT_EQ(::waitpid(child, &status, 0), child);
        ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL)
            << "the writer stopped by itself: a save raised a Failure";
#endif
        leftoversSeen += LeftoverCopies(dir.Path());
        // What the next run does first: undo the change the journal holds.
        for (const UndoneRewrite& undone :
             RecoverInterruptedRewrites(JournalFolderPath(), dir.Path())) {
            EXPECT_NE(undone.What, UndoneRewrite::Outcome::Failed)
                << undone.Path << ": " << undone.Reason;
            EXPECT_NE(undone.What, UndoneRewrite::Outcome::LeftAlone)
                << undone.Path << ": " << undone.Reason;
        }
        for (const auto& file : files) {
            ExpectWhole(file);
            if (!(test::ReadId3v2WithTagLib(file.Path) == States[0])) ++changesSeen;
        }
        if (HasFailure()) break;
    }
    RecordProperty("leftover_copies_seen", static_cast<int>(leftoversSeen));
    EXPECT_GT(changesSeen, 0u) << "every writer was killed before its first save";

    // What the killed writers left behind is what the next run clears away.
    for (const std::string& name : test::NamesIn(dir.Path())) {
        if (name.find(".korvalin-") != std::string::npos) {
            EXPECT_TRUE(IsReplacementCopyName(name)) << name << " would stay for ever";
        }
    }
}

}  // namespace
}  // namespace korvalin
