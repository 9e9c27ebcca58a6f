// Runs `korvalin log ...` through the real binary, copied into a temporary
// folder so that its log and the archive folder beside it lie there.
#include <gtest/gtest.h>

#include <chrono>
#include <ctime>
#include <filesystem>
#include <string>
#include <vector>

#include "korvalin_binary.h"
#include "log_command_fixture.h"
#include "platform/run_lock.h"
#include "support/native_path.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::LogCommand;
using test::NativePath;
using test::ProgramResult;
using test::ReadBytes;
using test::SetLastChange;
using test::TempDir;
using test::WriteBytes;

// No log has been written yet: the path is printed whether or not the file is there.
TEST_F(LogCommand, PathNamesTheLogBesideTheProgram) {
    const ProgramResult result = korvalin.Run({"log", "path"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, log + "\n");
}

// Takes one log through four states in turn: closed, left open, empty and missing. The steps build
// on each other, since the archive made by the first is still compared after the last.
TEST_F(LogCommand, ArchiveAddsTheLogToTheArchiveOfItsLastDayAndEmptiesIt) {
    const std::string closed = test::Rule + "Log started at 03/05/26 09:00:00\r\n--> entry\r\n" +
                               "Log closed at 03/05/26 09:00:01\r\n" + test::Rule + "\r\n";
    WriteBytes(log, closed);
    // The archive is named by the day of the log's last change and not by today. The date has to
    // be set after the bytes are written, because writing sets it to the present.
    SetLastChange(log, 2026, 3, 5);
    const ProgramResult first = korvalin.Run({"log", "archive"});
    EXPECT_EQ(first.ExitCode, 0) << first.Err;
    EXPECT_EQ(first.Out, log + " archived into " + archive + "\n");
    EXPECT_EQ(ReadBytes(archive), closed) << "a closed log goes into its archive as it is";
    EXPECT_EQ(ReadBytes(log), "");

    // A block that a killed run never closed gets no close line that no run wrote.
    const std::string open = test::Rule + "Log started at 03/05/26 22:00:00\r\n--> last words\r\n";
    WriteBytes(log, open);
    // The second write moved the time of the last change to now, so it is set back to reach the
    // same archive again.
    SetLastChange(log, 2026, 3, 5);
    EXPECT_EQ(korvalin.Run({"log", "archive"}).ExitCode, 0);
    EXPECT_EQ(ReadBytes(archive), closed + open) << "a second archive of a day adds to the first";
    EXPECT_EQ(ReadBytes(log), "");

    const ProgramResult empty = korvalin.Run({"log", "archive"});
    EXPECT_EQ(empty.ExitCode, 0) << empty.Err;
    EXPECT_EQ(empty.Out, log + " is empty; nothing to archive.\n");
    fs::remove(log);
    const ProgramResult missing = korvalin.Run({"log", "archive"});
    EXPECT_EQ(missing.ExitCode, 0) << missing.Err;
    EXPECT_EQ(missing.Out, "There is no log at " + log + "; nothing to archive.\n");
    EXPECT_FALSE(fs::exists(log)) << "archiving made a log";
    // Neither the empty nor the missing log may add anything to the archive, not even a blank
    // line.
    EXPECT_EQ(ReadBytes(archive), closed + open);
}

// The archive's folder and file both take their names from the log and keep its extension:
// runs/tagging.txt goes into runs/tagging.archive/tagging 2026-12-31 .txt.
TEST_F(LogCommand, ArchiveOfAnotherLogGoesBesideThatLog) {
    TempDir elsewhere;
    const std::string other = elsewhere / NativePath("runs/tagging.txt");
    WriteBytes(other, "--> entry\r\n");
    SetLastChange(other, 2026, 12, 31);
    const ProgramResult result = korvalin.Run({"log", "archive", "--log", other});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(ReadBytes(elsewhere / NativePath("runs/tagging.archive/tagging 2026-12-31 .txt")),
              "--> entry\r\n");
    // With --log given, nothing may be made beside the program.
    EXPECT_FALSE(fs::exists(korvalin.home / "korvalin.archive"));
}

TEST_F(LogCommand, CompactKeepsTheTailOfALongLogOnly) {
    // Random bytes do not repeat in a pattern, so a tail cut at the wrong offset would not pass
    // for the right one.
    const std::string text = test::RandomBytes(600'000, 7);
    WriteBytes(log, text);
    const ProgramResult trimmed = korvalin.Run({"log", "compact"});
    EXPECT_EQ(trimmed.ExitCode, 0) << trimmed.Err;
    // The 524,288 bytes that are kept and the CR LF put after them make 524,290.
    EXPECT_EQ(trimmed.Out, log + " trimmed from 600000 to 524290 bytes.\n");
    // The tail starts at 600,000 - 524,288 = 75,712. The comparison stands inside EXPECT_TRUE so
    // that a failure does not print half a megabyte of random bytes.
    EXPECT_TRUE(ReadBytes(log) == text.substr(600'000 - 524'288) + "\r\n")
        << "the log is not its last 524,288 bytes and CR LF";

    // Trimmed once more, it would only lose its first two bytes to a blank line.
    const ProgramResult again = korvalin.Run({"log", "compact"});
    EXPECT_EQ(again.ExitCode, 0) << again.Err;
    EXPECT_EQ(again.Out,
              log + ": 524290 bytes, no longer than a trimmed log (524290); left as it is.\n");
    EXPECT_TRUE(ReadBytes(log) == text.substr(600'000 - 524'288) + "\r\n");

    fs::remove(log);
    const ProgramResult missing = korvalin.Run({"log", "compact"});
    EXPECT_EQ(missing.ExitCode, 0) << missing.Err;
    EXPECT_EQ(missing.Out, "There is no log at " + log + "; nothing to trim.\n");
    EXPECT_FALSE(fs::exists(log));
}

TEST_F(LogCommand, RefusesWhileARunHoldsTheLog) {
    WriteBytes(log, "--> entry\r\n");
    {
        // The test's own process plays the run here: it keeps the lock object while the commands
        // start as separate processes and meet the lock from outside.
        const RunLocks run = RunLocks::ForLog(log);
        for (const char* command : {"archive", "compact"}) {
            const ProgramResult result = korvalin.Run({"log", command});
            EXPECT_EQ(result.ExitCode, 2) << command;
            EXPECT_TRUE(result.Err.starts_with("korvalin: Another run is writing the log " + log))
                << result.Err;
        }
    }
    // A refusal has to come before the first change, so the log keeps its bytes and no archive
    // folder appears.
    EXPECT_EQ(ReadBytes(log), "--> entry\r\n");
    EXPECT_FALSE(fs::exists(test::FsPath(korvalin.home / "korvalin.archive")));
}

TEST(Commands, EachCommandAnswersHelpAndUsageErrors) {
    const test::KorvalinBinary korvalin;
    const std::vector<std::vector<std::string>> commands = {
        {"playlist", "make"}, {"playlist", "check"}, {"playlist", "expand"}, {"playlist", "copy"},
        {"log", "archive"},   {"log", "compact"},    {"log", "path"}};
    for (const std::vector<std::string>& command : commands) {
        const std::string name = command[0] + " " + command[1];
        const ProgramResult help = korvalin.Run({command[0], command[1], "--help"});
        EXPECT_EQ(help.ExitCode, 0) << name;
        // The usage line has to name the group as well as the command, as in "Usage: korvalin log
        // path".
        EXPECT_NE(help.Out.find("Usage: korvalin " + name), std::string::npos) << help.Out;
        const ProgramResult wrong = korvalin.Run({command[0], command[1], "--bogus"});
        EXPECT_EQ(wrong.ExitCode, 2) << name;
        EXPECT_TRUE(wrong.Err.starts_with("korvalin: ")) << wrong.Err;
    }
    for (const char* group : {"playlist", "log"}) {
        // A group is no command by itself, so it ends like any other usage error.
        EXPECT_EQ(korvalin.Run({group}).ExitCode, 2) << group << " without its command";
    }
    EXPECT_EQ(korvalin.Run({"log", "path", "extra"}).ExitCode, 2);
    // An empty name is refused and not taken as a wish for the log beside the program.
    EXPECT_EQ(korvalin.Run({"log", "compact", "--log", ""}).Err,
              "korvalin: --log needs a file name\n");
}

}  // namespace
}  // namespace korvalin
