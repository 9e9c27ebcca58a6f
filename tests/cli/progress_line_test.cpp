/*
 * Pins the exact text of ProgressLine at given terminal widths, and that of GroupedNumber on its
 * own. As the width shrinks, the status goes first, then the time left, the rate and the
 * percentage, and what remains is cut. A status with no counts beside it is cut instead of
 * dropped.
 */
#include "cli/progress_line.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

TEST(ProgressLine, FitsTheTerminalGivingUpTheLeastUsefulPartsFirst) {
    const Progress running{.Status = "Working...", .Done = 1234, .Total = 20000, .Rate = 85};
    struct Case {
        Progress progress;
        int columns;
        std::string line;
    };
    // The full text is 54 columns wide, so it fits at 55 but not at 54. Time left is the remaining
    // count over the rate: 18,766 / 85 is about 220.8 s, shown as 3:41, and 19,990 / 2.5 is 7,996
    // s, shown as 2:13:16. Without a rate, both parts are left out.
    const Case cases[] = {
        {running, 80, "Working... 1,234 of 20,000 (6%), 85 files/s, 3:41 left"},
        // The last column stays free: a line that reaches it may wrap.
        {running, 55, "Working... 1,234 of 20,000 (6%), 85 files/s, 3:41 left"},
        {running, 54, "1,234 of 20,000 (6%), 85 files/s, 3:41 left"},
        {running, 43, "1,234 of 20,000 (6%), 85 files/s"},
        {running, 32, "1,234 of 20,000 (6%)"},
        {running, 20, "1,234 of 20,000"},
        {running, 10, "1,234 of "},
        {running, 1, ""},
        {running, 0, ""},
        {{.Status = "Working...", .Done = 1234, .Total = 20000},
         80,
         "Working... 1,234 of 20,000 (6%)"},
        {{.Status = "Working...", .Done = 10, .Total = 20000, .Rate = 2.5},
         80,
         "Working... 10 of 20,000 (0%), 2.5 files/s, 2:13:16 left"},
        {{.Status = "Working...", .Done = 20000, .Total = 20000, .Rate = 1500},
         80,
         "Working... 20,000 of 20,000 (100%), 1,500 files/s, 0:00 left"},
        {{.Status = "Looking for files..."}, 80, "Looking for files..."},
        {{.Status = "Looking for files..."}, 8, "Looking"},
        // East Asian wide characters take two columns each.
        {{.Status = "日本語の状態"}, 6, "日本"},
        {{.Status = "状態", .Done = 5, .Total = 10}, 19, "状態 5 of 10 (50%)"},
        {{.Status = "状態", .Done = 5, .Total = 10}, 18, "5 of 10 (50%)"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ProgressLine(c.progress, c.columns), c.line)
            << "status \"" << c.progress.Status << "\", " << c.progress.Done << " of "
            << c.progress.Total << " at " << c.progress.Rate << " files/s, " << c.columns
            << " columns";
    }
}

TEST(ProgressLine, GroupsThousands) {
    // 999 and 1000 sit on either side of the first comma, and the minus sign doesn't count as a
    // digit.
    const std::pair<std::int64_t, std::string> cases[] = {
        {0, "0"}, {999, "999"}, {1000, "1,000"}, {1234567, "1,234,567"}, {-1234, "-1,234"},
    };
    for (const auto& [number, text] : cases) EXPECT_EQ(GroupedNumber(number), text);
}

}  // namespace
}  // namespace korvalin
