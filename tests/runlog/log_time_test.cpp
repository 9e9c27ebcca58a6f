/*
 * Checks the log's time functions mostly against tables of fixed moments built with At, so that
 * the expected texts do not depend on the clock. DateOrigin is pinned on its own and then serves
 * in the tables as a midnight long past. Two tests lean on the machine: the American format is
 * skipped where its locale is not installed, and the local clock is read under a time zone set for
 * the test.
 */
#include "runlog/log_time.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <ctime>
#include <optional>
#include <stdexcept>
#include <string>

#include "log_fixture.h"
#include "support/scoped_env.h"

namespace korvalin {
namespace {

using test::At;

// Sets an environment variable for one scope and puts the old value back.
using test::ScopedEnv;

TEST(LogTime, DateOriginIsThirtiethOfDecember1899AtMidnight) {
    EXPECT_EQ(DateOrigin, At(1899, 12, 30));
}

TEST(FormatTimestamp, ShortDateBlankLongTimeAndDateAloneAtMidnight) {
    // Only exact midnight drops the time: one second later it is written in full, as 00:00:01.
    const struct {
        LocalMoment moment;
        const char* expected;
    } cases[] = {
        {At(2026, 3, 5, 14, 7, 9), "03/05/26 14:07:09"},
        {At(2026, 3, 5, 0, 0, 0), "03/05/26"},
        {At(2026, 3, 5, 0, 0, 1), "03/05/26 00:00:01"},
        {At(2026, 12, 31, 23, 59, 59), "12/31/26 23:59:59"},
        {DateOrigin, "12/30/99"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatTimestamp(c.moment, std::locale::classic()), c.expected);
    }
}

TEST(FormatTimestamp, FollowsTheRegionalFormatOfTheLocale) {
    std::locale american;
    try {
        american = std::locale("en_US.UTF-8");
    } catch (const std::runtime_error&) {
        GTEST_SKIP() << "the locale en_US.UTF-8 is not installed on this machine";
    }
    EXPECT_EQ(FormatTimestamp(At(2026, 3, 5, 14, 7, 9), american), "03/05/2026 02:07:09 PM");
    EXPECT_EQ(FormatTimestamp(At(2026, 3, 5), american), "03/05/2026");
}

TEST(FormatIsoDate, FourDigitYearTwoDigitMonthAndDay) {
    const struct {
        LocalMoment moment;
        const char* expected;
    } cases[] = {
        {At(2026, 3, 5, 23, 59, 59), "2026-03-05"},
        {At(2026, 11, 25), "2026-11-25"},
        {At(999, 1, 9, 12), "0999-01-09"},
        {DateOrigin, "1899-12-30"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatIsoDate(c.moment), c.expected);
    }
}

TEST(SameCalendarDay, ComparesDayMonthAndYear) {
    const struct {
        LocalMoment a, b;
        bool same;
        const char* what;
    } cases[] = {
        {At(2026, 3, 5, 0, 0, 0), At(2026, 3, 5, 23, 59, 59), true, "first and last second"},
        {At(2026, 3, 5, 23, 59, 59), At(2026, 3, 6, 0, 0, 0), false, "across midnight"},
        {At(2026, 3, 5, 12), At(2026, 4, 5, 12), false, "same day, next month"},
        {At(2026, 3, 5, 12), At(2027, 3, 5, 12), false, "same day and month, next year"},
        {DateOrigin, At(2026, 3, 5), false, "never set"},
    };
    // The first pair lies 86399 seconds apart on one day, the second a single second apart on two:
    // the date decides, not the distance.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(SameCalendarDay(c.a, c.b), c.same);
        EXPECT_EQ(SameCalendarDay(c.b, c.a), c.same);
    }
}

TEST(LocalClockNow, GivesTheLocalTimeOfTheTimeZone) {
    using namespace std::chrono;
    // Lives outside the scope so that the checks run after TZ is restored and tzset has read it
    // again.
    seconds offset{};
    {
        // Three hours east of UTC, without daylight saving.
        const ScopedEnv zone("TZ", "XYZ-3");
        ::tzset();
        const auto utc = floor<seconds>(system_clock::now()).time_since_epoch();
        offset = LocalClockNow().time_since_epoch() - utc;
    }
    ::tzset();
    // The clock is read twice: a second that ticks over in between gives 10801 instead of 10800,
    // which the slack allows.
    EXPECT_GE(offset, hours{3} - seconds{2}) << "offset " << offset.count() << " s";
    EXPECT_LE(offset, hours{3} + seconds{2}) << "offset " << offset.count() << " s";
}

}  // namespace
}  // namespace korvalin
