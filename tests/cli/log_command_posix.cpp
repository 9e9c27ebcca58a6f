// The log commands where POSIX alone can show it: an output device that is
// full, and a log that is a FIFO or a link to a device.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>

#include "korvalin_binary.h"
#include "support/limited_run.h"
#include "support/run_program.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::ProgramResult;

// Each entry is made once and both commands are run on it, so the second also shows that the first
// left it in place. The limits matter because opening a FIFO without a writer can block, and
// /dev/zero has no end.
TEST(Commands, ArchiveAndCompactSayWhatTheLogIsWhenItIsNoRegularFile) {
    const test::KorvalinBinary korvalin;
    const test::TempDir dir;
    const struct {
        std::string name;
        std::function<void(const std::string&)> make;
        std::function<std::string(const std::string&)> message;
    } cases[] = {
        {"pipe.log", [](const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0); },
         [](const std::string& path) { return path + " is a FIFO (named pipe)"; }},
        {"zero.log",
         [](const std::string& path) { std::filesystem::create_symlink("/dev/zero", path); },
         [](const std::string& path) {
             // The device comes first and the link second, so the message tells both what was
             // reached and by which name.
             return "/dev/zero is a character device (reached through the link " + path + ")";
         }},
        {"folder.log", [](const std::string& path) { std::filesystem::create_directory(path); },
         [](const std::string& path) { return path + " is a folder"; }},
    };
    for (const auto& c : cases) {
        const std::string log = dir / c.name;
        c.make(log);
        for (const char* command : {"archive", "compact"}) {
            SCOPED_TRACE(c.name + " " + command);
            const test::LimitedResult result =
                test::RunProgramWithinLimits({korvalin.binary, "log", command, "--log", log});
            EXPECT_EQ(result.Killed, "") << "killed as it " << result.Killed;
            EXPECT_EQ(result.ExitCode, 2);
            EXPECT_EQ(result.Err, "korvalin: Not a regular file: " + c.message(log) + "\n");
            EXPECT_EQ(result.Out, "");
        }
    }
    // The archive folder takes the log's name without its extension, so pipe.log would have got
    // pipe.archive.
    EXPECT_FALSE(std::filesystem::exists(dir / "pipe.archive")) << "an archive folder was made";
}

TEST(Commands, OutputThatCannotBeWrittenIsAnError) {
    const test::KorvalinBinary korvalin;
    // /dev/full can be opened like a file but answers a write with ENOSPC, so the failure comes at
    // the output and not before. O_CLOEXEC keeps this descriptor from passing into the started
    // program under its own number.
    const int full = ::open("/dev/full", O_WRONLY | O_CLOEXEC);
    if (full < 0) GTEST_SKIP() << "no /dev/full here";
    const ProgramResult result = korvalin.RunWithOutput({"log", "path"}, full);
    ::close(full);
    // Status 1 stands for work that failed, where the refusals in the test above end with 2.
    EXPECT_EQ(result.ExitCode, 1);
    EXPECT_EQ(result.Err, "korvalin: cannot write the output: No space left on device\n");
}

}  // namespace
}  // namespace korvalin
