// The program started where a window cannot be shown.
#include <gtest/gtest.h>

#include "reliability/reliability_support.h"
#include "support/run_program.h"

namespace korvalin {
namespace {

TEST(Environment, WithoutADisplayTheWindowSaysHowToTagFromTheTerminal) {
#ifndef KORVALIN_BINARY_HAS_WINDOW
    GTEST_SKIP() << "built without the window";
#endif
    test::Korvalin korvalin;
    const test::ProgramResult result =
        test::RunProgram({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "-u",
                          "QT_QPA_PLATFORM", korvalin.binary});
    EXPECT_EQ(result.ExitCode, 2) << "ended by a signal, or with another status:\n" << result.Err;
    EXPECT_NE(result.Err.find("korvalin tag FOLDER"), std::string::npos) << result.Err;
}

}  // namespace
}  // namespace korvalin
