/*
 * Checks how RecordOf turns an exception into an ErrorRecord. A Failure keeps its own number,
 * source and description; the std::length_error gets the FileSystem number, the source name passed
 * in and its what() text.
 */
#include "base/error.h"

#include <gtest/gtest.h>

#include <stdexcept>

namespace korvalin {
namespace {

TEST(RecordOf, KeepsAFailuresRecordAndNamesTheSourceOfAnyOtherException) {
    const ErrorRecord failure =
        RecordOf(Failure(errors::FileNotFound, "FileAccess", "gone"), "Elsewhere");
    EXPECT_EQ(failure.Number, errors::FileNotFound);
    EXPECT_EQ(failure.Source, "FileAccess");
    EXPECT_EQ(failure.Description, "gone");

    const ErrorRecord other = RecordOf(std::length_error("too long"), "Elsewhere");
    EXPECT_EQ(other.Number, errors::FileSystem);
    EXPECT_EQ(other.Source, "Elsewhere");
    EXPECT_EQ(other.Description, "too long");
}

}  // namespace
}  // namespace korvalin
