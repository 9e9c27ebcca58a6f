// The tag command where POSIX alone can show it: signals that stop a run,
// names that hold control characters, and links made with symlink().
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "support/mp3_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tag_command_fixture.h"

namespace korvalin {
namespace {

using test::Korvalin;
using test::Lines;
using test::RawControl;
using test::ReadBytes;
using test::TagValues;
using test::TempDir;

// A run stopped by a signal, seen from outside.
struct StoppedRun {
    int status = 0;  // as waitpid gives it
    std::string out;
    bool stoppedInTime = false;  // the signal came while the run was at work
};

// Runs korvalin on `music` and sends `signals` a moment after its log block was
// opened, while it is tagging. The run is held (SIGSTOP) whenever its log is
// read, so that what the log shows is where the run stands; the signal waits
// for it to go on (SIGCONT), and two different ones are both delivered then.
StoppedRun RunAndSignal(const Korvalin& korvalin, const std::string& music,
                        const std::vector<int>& signals) {
    TempDir capture;
    const pid_t child =
        test::SpawnProgram({korvalin.binary, "tag", music}, capture / "out", capture / "err");
    StoppedRun run;
    int status = 0;
    // Pauses to grant once the block is open, so that some files get tagged.
    int pausesAfterStart = 5;
    for (;;) {
        ::kill(child, SIGSTOP);
        while (::waitpid(child, &status, WUNTRACED) < 0) {
        }
        if (!WIFSTOPPED(status)) break;  // it finished first
        const std::string log = ReadBytes(korvalin.log);
        if (log.find("Log started at") != std::string::npos && pausesAfterStart-- == 0) {
            run.stoppedInTime = log.find("Log closed at") == std::string::npos;
            for (const int signal : signals) ::kill(child, signal);
            ::kill(child, SIGCONT);
            while (::waitpid(child, &status, 0) < 0) {
            }
            break;
        }
        ::kill(child, SIGCONT);
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    run.status = status;
    run.out = ReadBytes(capture / "out");
    return run;
}

// Tiny files go fast: a run that ended before the signals reached it is tried
// again on a larger collection. `files` tells how many the collection holds.
StoppedRun SignalARunAtWork(const Korvalin& korvalin, const TempDir& music,
                            const std::vector<int>& signals, int& files) {
    StoppedRun run;
    files = 0;
    for (int size : {3000, 12000, 48000}) {
        for (; files < size; ++files) {
            test::WriteBytes(music / ("A - Song " + std::to_string(files) + ".mp3"),
                             std::string(200, '\0'));
        }
        std::filesystem::remove(korvalin.log);
        run = RunAndSignal(korvalin, music.Path(), signals);
        if (run.stoppedInTime) break;
    }
    return run;
}

TEST(TagCommand, SignalsStopTheRunBeforeTheNextFile) {
    const std::pair<int, int> signals[] = {{SIGINT, 130}, {SIGTERM, 143}};
    for (const auto& [signal, exitStatus] : signals) {
        SCOPED_TRACE(strsignal(signal));
        Korvalin korvalin;
        TempDir music;
        int files = 0;
        const StoppedRun run = SignalARunAtWork(korvalin, music, {signal}, files);
        if (!run.stoppedInTime) GTEST_SKIP() << "every run ended before the signal reached it";

        ASSERT_TRUE(WIFEXITED(run.status) && WEXITSTATUS(run.status) == exitStatus)
            << "expected exit " << exitStatus << ", got wait status " << run.status;
        const std::vector<std::string> lines = Lines(ReadBytes(korvalin.log));
        ASSERT_GE(lines.size(), 5u);
        const std::string& stopEntry = lines[lines.size() - 4];
        EXPECT_TRUE(stopEntry.starts_with("--> ") && stopEntry.find("stopped") != std::string::npos)
            << "the block ends with the stop entry: " << stopEntry;
        EXPECT_TRUE(lines[lines.size() - 3].starts_with("Log closed at "))
            << lines[lines.size() - 3];
        EXPECT_NE(run.out.find("stopped before the end"), std::string::npos) << run.out;

        // Every file is either as it was or fully tagged, never half.
        int tagged = 0;
        for (const auto& entry : std::filesystem::directory_iterator(music.Path())) {
            const std::string bytes = ReadBytes(entry.path().string());
            if (bytes == std::string(200, '\0')) continue;
            const bool full = bytes.size() == 328 && bytes.substr(200, 3) == "TAG" &&
                              bytes.substr(203, 2) == "So" &&
                              bytes.substr(233, 2) == std::string("A\0", 2);
            ASSERT_TRUE(full) << entry.path() << " is half written: "
                              << testing::PrintToString(
                                     bytes.substr(std::min<std::size_t>(bytes.size(), 190)));
            ++tagged;
        }
        EXPECT_LT(tagged, files) << "the run stopped before the end";
        EXPECT_NE(run.out.find(", " + std::to_string(tagged) + " written, "), std::string::npos)
            << "the summary counts the " << tagged << " tagged files: " << run.out;
    }
}
// Asked twice, the program goes at once, by the signal, leaving its log block open.
TEST(TagCommand, SecondSignalEndsTheProgramAtOnce) {
    Korvalin korvalin;
    TempDir music;
    int files = 0;
    const StoppedRun run = SignalARunAtWork(korvalin, music, {SIGINT, SIGTERM}, files);
    if (!run.stoppedInTime) GTEST_SKIP() << "every run ended before the signals reached it";
    EXPECT_TRUE(WIFSIGNALED(run.status)) << "wait status " << run.status;
    EXPECT_EQ(ReadBytes(korvalin.log).find("Log closed at"), std::string::npos);
    EXPECT_EQ(run.out, "") << "no summary";
}

TEST(TagCommand, DryRunPrintsNoControlCharacterFromNamesOrTags) {
    Korvalin korvalin;
    TempDir music;
    const std::string album = test::FolderName(music.Path());
    // The name sets a colour and splits the line; the old Album holds a C1 CSI
    // (byte 0x9B in the ID3v1 tag) that clears the screen on some terminals.
    const std::string evil = music / "Evil\x1b[31m - Line\nBreak.mp3";
    test::WriteMp3(evil, {.Id3v1 = TagValues{"x", "y", "\u009b2J"}});
    // A link that leads outside the start folder is refused: the failure goes
    // to stderr with the link's name, which would set the terminal's title.
    TempDir elsewhere;
    test::WriteMp3(elsewhere / "Other - Song.mp3");
    std::filesystem::create_symlink(elsewhere / "Other - Song.mp3",
                                    music / "Link\x1b]0;owned\a - Out.mp3");

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--dry-run"});
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    for (const auto& [name, printed] : {std::pair{"stdout", result.Out}, {"stderr", result.Err}}) {
        const std::size_t at = RawControl(printed);
        EXPECT_EQ(at, std::string::npos) << name << " holds a raw control byte at " << at << ": "
                                         << testing::PrintToString(printed);
    }
    const std::string report = music.Path() + "/Evil\\e[31m - Line\\nBreak.mp3: Song \"y\" -> " +
                               "\"Line\\nBreak\"; Artist \"x\" -> \"Evil\\e[31m\"; Album " +
                               "\"\\xc2\\x9b2J\" -> \"" + album + "\"\n";
    EXPECT_TRUE(result.Out.starts_with(report)) << "the report is one line with its escapes:\n"
                                                << result.Out;
    EXPECT_NE(result.Err.find(music.Path() + "/Link\\e]0;owned\\x07 - Out.mp3: "),
              std::string::npos)
        << result.Err;
    EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1)
        << "one line for the one failure: " << result.Err;
}

}  // namespace
}  // namespace korvalin
