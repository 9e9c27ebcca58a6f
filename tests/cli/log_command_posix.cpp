// The log commands where POSIX alone can show it: the lock a run takes with
// flock, and an output device that is full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/file.h>
#include <unistd.h>

#include <filesystem>
#include <string>

#include "korvalin_binary.h"
#include "log_command_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::LogCommand;
using test::ProgramResult;
using test::ReadBytes;
using test::WriteBytes;

TEST_F(LogCommand, RefusesWhileARunHoldsTheLog) {
    WriteBytes(log, "--> entry\r\n");
    // The lock a tagging run takes on its log.
    const int held = ::open(log.c_str(), O_RDONLY | O_CLOEXEC);
    ASSERT_GE(held, 0);
    ASSERT_EQ(::flock(held, LOCK_EX), 0);
    for (const char* command : {"archive", "compact"}) {
        const ProgramResult result = korvalin.Run({"log", command});
        EXPECT_EQ(result.ExitCode, 2) << command;
        EXPECT_TRUE(result.Err.starts_with("korvalin: Another run is writing the log " + log))
            << result.Err;
    }
    ::close(held);
    EXPECT_EQ(ReadBytes(log), "--> entry\r\n");
    EXPECT_FALSE(fs::exists(korvalin.home / "korvalin.archive"));
}

TEST(Commands, OutputThatCannotBeWrittenIsAnError) {
    const test::KorvalinBinary korvalin;
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    const ProgramResult result = korvalin.RunWithOutput({"log", "path"}, full);
    ::close(full);
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "korvalin: cannot write the output: No space left on device\n");
}

}  // namespace
}  // namespace korvalin
