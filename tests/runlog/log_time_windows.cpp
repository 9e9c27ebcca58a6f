#include <gtest/gtest.h>
#include <windows.h>

#include <string>

#include "log_fixture.h"
#include "runlog/log_time.h"
#include "runlog/regional_format.h"

namespace korvalin {
namespace {

using test::At;

TEST(FormatTimestamp, TakesTheShortDateAndLongTimeOfAWindowsLocale) {
    const struct {
        const wchar_t* locale;
        LocalMoment moment;
        const char* expected;
    } cases[] = {
        // Days and months of two digits: Windows and Wine differ only in
        // whether they pad the others.
        {L"en-US", At(2026, 12, 15, 14, 7, 9), "12/15/2026 2:07:09 PM"},
        {L"en-US", At(2026, 12, 15), "12/15/2026"},
        {L"en-US", At(2026, 12, 15, 0, 0, 1), "12/15/2026 12:00:01 AM"},
        {L"de-DE", At(2026, 12, 15, 14, 7, 9), "15.12.2026 14:07:09"},
        {L"de-DE", At(2026, 10, 31, 23, 59, 59), "31.10.2026 23:59:59"},
        {L"de-DE", DateOrigin, "30.12.1899"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.expected);
        EXPECT_EQ(FormatTimestamp(c.moment, WindowsRegionalLocale(c.locale)), c.expected);
    }
}

TEST(FormatTimestamp, GivesTheWindowsFormatInUtf8) {
    // The Greek time marks the afternoon with Greek letters: the text comes
    // from the wide API and must reach the log as UTF-8.
    const std::string text =
        FormatTimestamp(At(2026, 3, 5, 14, 7, 9), WindowsRegionalLocale(L"el-GR"));
    EXPECT_NE(text.find("2:07:09 \xCE\xBC"), std::string::npos) << text;  // "μ"
}

TEST(UserLocale, TakesTheRegionalFormatOfTheUsersSettings) {
    wchar_t name[LOCALE_NAME_MAX_LENGTH] = {};
    ASSERT_GT(::GetUserDefaultLocaleName(name, LOCALE_NAME_MAX_LENGTH), 0);
    for (const LocalMoment moment : {At(2026, 3, 5, 14, 7, 9), At(2026, 11, 25)}) {
        EXPECT_EQ(FormatTimestamp(moment, UserLocale()),
                  FormatTimestamp(moment, WindowsRegionalLocale(name)));
    }
    // Not the classic format, which no Windows locale writes with a
    // two-digit year and a 24-hour clock alike for this moment.
    EXPECT_NE(FormatTimestamp(At(2026, 3, 5, 14, 7, 9), UserLocale()), "03/05/26 14:07:09");
}

TEST(FormatTimestamp, FallsBackToTheClassicFormatBeforeTheWindowsCalendar) {
    EXPECT_EQ(FormatTimestamp(At(1500, 3, 5, 14, 7, 9), WindowsRegionalLocale(L"de-DE")),
              "03/05/00 14:07:09");
}

}  // namespace
}  // namespace korvalin
