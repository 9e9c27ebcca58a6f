/*
 * Converts system clock times to local moments without a zone, and those moments to text.
 * FormatTimestamp asks SystemTimestamp first and uses the C++ locale, by way of ToTm, only when
 * that gives nothing. FormatIsoDate takes no locale, so its text is the same for every user.
 */
#include "runlog/log_time.h"

#include <cstdio>
#include <ctime>
#include <iomanip>
#include <optional>
#include <sstream>
#include <utility>

#include "base/local_time.h"
#include "runlog/regional_format.h"

namespace korvalin {

namespace {

using namespace std::chrono;

std::tm ToTm(LocalMoment moment) {
    // floor rounds towards the past, so the time of day is not negative before 1970 either: one
    // second before the epoch is 31 December 1969, 23:59:59.
    const local_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{moment - day};
    const local_days firstOfYear{date.year() / January / 1};

    std::tm fields{};
    fields.tm_year = static_cast<int>(date.year()) - 1900;
    fields.tm_mon = static_cast<int>(static_cast<unsigned>(date.month())) - 1;
    fields.tm_mday = static_cast<int>(static_cast<unsigned>(date.day()));
    fields.tm_hour = static_cast<int>(time.hours().count());
    fields.tm_min = static_cast<int>(time.minutes().count());
    fields.tm_sec = static_cast<int>(time.seconds().count());
    fields.tm_wday = static_cast<int>(weekday{day}.c_encoding());
    fields.tm_yday = static_cast<int>((day - firstOfYear).count());
    // A LocalMoment does not say whether daylight saving time applies; a negative value marks that
    // as unknown.
    fields.tm_isdst = -1;
    return fields;
}

}  // namespace

LocalMoment LocalClockNow() { return LocalMomentOf(std::time(nullptr)); }

LocalMoment LocalMomentOf(std::time_t moment) {
    const std::optional<std::tm> local = LocalTime(moment);
    // Without a local time the seconds since 1970 are taken as they are, which gives the UTC
    // reading.
    if (!local) return LocalMoment{seconds{moment}};
    const std::tm& fields = *local;
    // std::tm counts years from 1900 and months from 0: 124, 1 and 29 make 29 February 2024.
    const local_days day{year{fields.tm_year + 1900} / (fields.tm_mon + 1) / fields.tm_mday};
    return day + hours{fields.tm_hour} + minutes{fields.tm_min} + seconds{fields.tm_sec};
}

std::string FormatTimestamp(LocalMoment moment, const std::locale& locale) {
    // Whole seconds make this exact: 00:00:01 already shows a time.
    const bool midnight = moment == floor<days>(moment);
    if (std::optional<std::string> regional = SystemTimestamp(moment, midnight, locale)) {
        return std::move(*regional);
    }
    const std::tm fields = ToTm(moment);
    std::ostringstream text;
    text.imbue(locale);
    text << std::put_time(&fields, midnight ? "%x" : "%x %X");
    return text.str();
}

std::string FormatIsoDate(LocalMoment moment) {
    const year_month_day date{floor<days>(moment)};
    char buffer[32];
    std::snprintf(buffer, sizeof buffer, "%04d-%02u-%02u", static_cast<int>(date.year()),
                  static_cast<unsigned>(date.month()), static_cast<unsigned>(date.day()));
    return buffer;
}

// Compares dates, not distance: 23:59:59 and the 00:00:00 after it are a second apart but on
// different days.
bool SameCalendarDay(LocalMoment a, LocalMoment b) { return floor<days>(a) == floor<days>(b); }

}  // namespace korvalin
