// The log commands where POSIX alone can show it: an output device that is
// full.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include "korvalin_binary.h"
#include "support/run_program.h"

namespace korvalin {
namespace {

using test::ProgramResult;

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
