#pragma once

#include <locale>
#include <optional>
#include <string>

#include "runlog/local_moment.h"

namespace korvalin {

// The user's regional format: on Windows the one of the user's settings; else
// the locale from the environment, or the classic locale when the environment
// names one that is not installed.
std::locale UserLocale();

// The timestamp in the system's own regional format where a std::locale does
// not carry it, or nothing to have the locale's "%x" and "%X" used. On Windows
// the C++ library knows only the classic locale, so UserLocale gives one that
// carries the name of a Windows locale, and the date and time come from
// Windows (any other locale, or a date Windows cannot format, gives the
// classic format); elsewhere the locale from the environment is the regional
// format, and this gives nothing.
std::optional<std::string> SystemTimestamp(LocalMoment moment, bool dateOnly,
                                           const std::locale& locale);

#ifdef _WIN32
// A locale for FormatTimestamp that takes the short date and long time of the
// Windows locale `name` ("de-DE"), as UserLocale takes the user's own.
std::locale WindowsRegionalLocale(const std::wstring& name);
#endif

}  // namespace korvalin
