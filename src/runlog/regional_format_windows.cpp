#include <windows.h>

#include <chrono>
#include <cstdio>

#include "platform/win32.h"
#include "runlog/regional_format.h"

namespace korvalin {

namespace {

using namespace std::chrono;

// Marks a locale as standing for a Windows locale, whose name it holds (empty:
// the user's own).
class RegionalFormat final : public std::locale::facet {
  public:
    static std::locale::id id;
    explicit RegionalFormat(std::wstring name) : name_(std::move(name)) {}
    // What the Win32 functions take: the name, or the user's default.
    const wchar_t* LocaleName() const {
        return name_.empty() ? LOCALE_NAME_USER_DEFAULT : name_.c_str();
    }

  private:
    std::wstring name_;
};

std::locale::id RegionalFormat::id;

// The moment in the form the Win32 functions take; nothing before 1601,
// where their calendar begins.
std::optional<SYSTEMTIME> SystemTimeOf(LocalMoment moment) {
    const local_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{moment - day};
    if (date.year() < year{1601} || date.year() > year{30827}) return std::nullopt;
    SYSTEMTIME fields{};
    fields.wYear = static_cast<WORD>(static_cast<int>(date.year()));
    fields.wMonth = static_cast<WORD>(static_cast<unsigned>(date.month()));
    fields.wDay = static_cast<WORD>(static_cast<unsigned>(date.day()));
    fields.wDayOfWeek = static_cast<WORD>(weekday{day}.c_encoding());
    fields.wHour = static_cast<WORD>(time.hours().count());
    fields.wMinute = static_cast<WORD>(time.minutes().count());
    fields.wSecond = static_cast<WORD>(time.seconds().count());
    return fields;
}

// What the classic locale's "%x %X" writes ("03/05/26 14:07:09"), made here:
// the C runtime's strftime refuses years before 1900, such as DateOrigin's.
std::string ClassicTimestamp(LocalMoment moment, bool dateOnly) {
    const local_days day = floor<days>(moment);
    const year_month_day date{day};
    const hh_mm_ss<seconds> time{moment - day};
    char text[32];
    const int shortYear = (static_cast<int>(date.year()) % 100 + 100) % 100;
    std::snprintf(text, sizeof text, "%02u/%02u/%02d", static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), shortYear);
    std::string stamp = text;
    if (!dateOnly) {
        std::snprintf(text, sizeof text, " %02d:%02d:%02d", static_cast<int>(time.hours().count()),
                      static_cast<int>(time.minutes().count()),
                      static_cast<int>(time.seconds().count()));
        stamp += text;
    }
    return stamp;
}

template <typename Format>
std::optional<std::wstring> Formatted(Format format) {
    // Asked for its length first: a regional format may be long.
    const int length = format(nullptr, 0);
    if (length <= 0) return std::nullopt;
    std::wstring text(static_cast<std::size_t>(length), L'\0');
    if (format(text.data(), length) != length) return std::nullopt;
    text.resize(static_cast<std::size_t>(length) - 1);  // without its NUL
    return text;
}

}  // namespace

std::locale UserLocale() { return std::locale(std::locale::classic(), new RegionalFormat({})); }

std::locale WindowsRegionalLocale(const std::wstring& name) {
    return std::locale(std::locale::classic(), new RegionalFormat(name));
}

std::optional<std::string> SystemTimestamp(LocalMoment moment, bool dateOnly,
                                           const std::locale& locale) {
    // The C++ library here has the classic locale alone: a locale without a
    // Windows locale's name in it stands for that one.
    if (!std::has_facet<RegionalFormat>(locale)) return ClassicTimestamp(moment, dateOnly);
    const wchar_t* name = std::use_facet<RegionalFormat>(locale).LocaleName();
    const std::optional<SYSTEMTIME> fields = SystemTimeOf(moment);
    if (!fields) return ClassicTimestamp(moment, dateOnly);
    std::optional<std::wstring> text = Formatted([&](wchar_t* buffer, int size) {
        return ::GetDateFormatEx(name, DATE_SHORTDATE, &*fields, nullptr, buffer, size, nullptr);
    });
    if (!dateOnly && text) {
        const std::optional<std::wstring> time = Formatted([&](wchar_t* buffer, int size) {
            return ::GetTimeFormatEx(name, 0, &*fields, nullptr, buffer, size);
        });
        if (time) {
            *text += L' ';
            *text += *time;
        } else {
            text.reset();
        }
    }
    if (!text) return ClassicTimestamp(moment, dateOnly);
    return Utf8(*text);
}

}  // namespace korvalin
