#include "ui/progress_rule.h"

#include <gtest/gtest.h>

namespace korvalin {
namespace {

TEST(ProgressLeft, FollowsTheShareOfTheListReached) {
    struct Case {
        std::int64_t current;
        std::int64_t last;
        double left;
    };
    const Case cases[] = {
        {5, 10, -50.0},                       // half
        {10, 10, 0.0},                        // last entry: full
        {0, 0, -100.0},                       // a single file: empty
        {0, 10, -100.0},                      // first entry: empty
        {1, 3, -200.0 / 3.0}, {-1, 10, 0.0},  // more than the whole bar left: drawn full
    };
    for (const Case& c : cases) {
        EXPECT_DOUBLE_EQ(ProgressLeft(c.current, c.last), c.left) << c.current << " of " << c.last;
    }
}

}  // namespace
}  // namespace korvalin
