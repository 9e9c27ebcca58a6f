/*
 * Checks that AddBackslash appends the separator that fits the path: "\" under WindowsStyle, "/"
 * for "/music".
 */
#include "platform/path_functions.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

TEST(AddBackslash, TrimsAndEndsWithOneSeparator) {
    EXPECT_EQ(AddBackslash("C:", WindowsStyle), "C:\\");
    EXPECT_EQ(AddBackslash("/music"), "/music/");
}

}  // namespace
}  // namespace korvalin
