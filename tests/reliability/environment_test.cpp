// The program started where a window cannot be shown.
#include <gtest/gtest.h>

#include "reliability/reliability_support.h"
#include "support/run_program.h"

namespace korvalin {
namespace {

// The same for a build without the window.
TEST(Environment, WithoutADisplayTheWindowSaysHowToTagFromTheTerminal) {
    test::Korvalin korvalin;
#ifdef _WIN32
#ifdef KORVALIN_BINARY_HAS_WINDOW
    // GTEST_SKIP returns from the test, so on Windows only a build without the window goes on to
    // start the program.
    GTEST_SKIP() << "Windows always has a desktop to show the window on";
#endif
    const test::ProgramResult result = test::RunProgram({korvalin.binary});
#else
    // env drops these variables for the started program alone, so the result is the same on a
    // desktop machine. QT_QPA_PLATFORM goes too, since a value such as "offscreen" would let Qt
    // start without a display.
    const test::ProgramResult result =
        test::RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                          "QT_QPA_PLATFORM", korvalin.binary});
#endif
    EXPECT_EQ(result.ExitCode, 2) << "ended by a signal, or with another status:\n" << result.Err;
#ifdef KORVALIN_BINARY_HAS_WINDOW
    EXPECT_NE(result.Err.find("korvalin: there is no display"), std::string::npos) << result.Err;
#else
    EXPECT_NE(result.Err.find("korvalin: this build has no window"), std::string::npos)
        << result.Err;
#endif
    // Checked for both builds, whichever message came with it.
    EXPECT_NE(result.Err.find("Usage: korvalin"), std::string::npos) << "no usage:\n" << result.Err;
}

}  // namespace
}  // namespace korvalin
