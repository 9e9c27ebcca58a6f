#pragma once

#include <chrono>
#include <ctime>
#include <functional>
#include <locale>
#include <string>

#include "runlog/local_moment.h"

// Local date and time as the run log needs them: the clock, the timestamp
// text in the user's regional format and the date in archive names.
namespace korvalin {

// Where the log takes the current moment from.
using LogClock = std::function<LocalMoment()>;

// The origin of the date scale, 30 December 1899 00:00:00: the value of a date
// that was never set.
inline constexpr LocalMoment DateOrigin{
    std::chrono::local_days{std::chrono::year{1899} / std::chrono::December / 30}};

// The current local date and time from the system clock.
LocalMoment LocalClockNow();

// The local date and time of a moment of the system clock (seconds since
// 1970 UTC), such as a file's last change.
LocalMoment LocalMomentOf(std::time_t moment);

// The locale's short date ("%x"), one blank and its long time ("%X"); the date
// alone at exactly 00:00:00. With UserLocale's locale on Windows, the short
// date and the long time that Windows formats for the user.
std::string FormatTimestamp(LocalMoment moment, const std::locale& locale);

// "YYYY-MM-DD", each part with leading zeros.
std::string FormatIsoDate(LocalMoment moment);

// True when both moments fall on the same calendar day.
bool SameCalendarDay(LocalMoment a, LocalMoment b);

}  // namespace korvalin
