/*
 * Lays out a progress report that fits on one terminal line. ProgressLine builds candidates from
 * the fullest to the barest and returns the first that DisplayWidth finds narrow enough;
 * CutToWidth shortens the text when none fits or there is no count yet. Widths are terminal
 * columns per decoded character, not bytes. No state is kept between calls.
 */
#include "cli/progress_line.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "base/text.h"
#include "cli/char_width.h"

namespace korvalin {

namespace {

// The longest start of `text` that fits in `columns`.
std::string CutToWidth(std::string_view text, int columns) {
    // Advances by whole decoded characters, so a multi-byte one is never split, and a two-column
    // character with one column left is dropped.
    int used = 0;
    std::size_t end = 0;
    while (end < text.size()) {
        char32_t codePoint = 0;
        const std::size_t length = DecodeChar(text, end, codePoint);
        used += CharWidth(codePoint);
        if (used > columns) break;
        end += length;
    }
    return std::string(text.substr(0, end));
}

std::string FormatRate(double rate) {
    char text[32];
    // The choice is made before rounding: 9.96 prints as "10.0 files/s", 10.4 as "10 files/s".
    if (rate < 10) {
        std::snprintf(text, sizeof text, "%.1f files/s", rate);
    } else {
        std::snprintf(text, sizeof text, "%s files/s",
                      GroupedNumber(static_cast<std::int64_t>(std::lround(rate))).c_str());
    }
    return text;
}

// "0:42", "3:40", "1:02:03".
std::string FormatDuration(std::int64_t seconds) {
    char text[48];
    if (seconds >= 3600) {
        std::snprintf(
            text, sizeof text, "%lld:%02lld:%02lld", static_cast<long long>(seconds / 3600),
            static_cast<long long>(seconds / 60 % 60), static_cast<long long>(seconds % 60));
    } else {
        std::snprintf(text, sizeof text, "%lld:%02lld", static_cast<long long>(seconds / 60),
                      static_cast<long long>(seconds % 60));
    }
    return text;
}

}  // namespace

std::string GroupedNumber(std::int64_t number) {
    const bool negative = number < 0;
    std::string digits = std::to_string(number);
    // The sign is taken off the text, not by negating the number, which would overflow for the
    // smallest value.
    if (negative) digits.erase(0, 1);
    std::string out;
    for (std::size_t i = 0; i < digits.size(); ++i) {
        // A comma goes where a multiple of three digits remains: 1234567 gets one with 6 left and
        // one with 3 left.
        if (i > 0 && (digits.size() - i) % 3 == 0) out += ',';
        out += digits[i];
    }
    return negative ? "-" + out : out;
}

int DisplayWidth(std::string_view text) {
    int width = 0;
    for (std::size_t i = 0; i < text.size();) {
        char32_t codePoint = 0;
        i += DecodeChar(text, i, codePoint);
        width += CharWidth(codePoint);
    }
    return width;
}

std::string ProgressLine(const Progress& progress, int columns) {
    const int room = columns - 1;
    if (room <= 0) return {};
    if (progress.Done < 0) return CutToWidth(progress.Status, room);

    const std::string count = GroupedNumber(progress.Done) + " of " + GroupedNumber(progress.Total);
    // The division rounds down, so 1,234 of 20,000 gives 6 and 100 appears only once Done reaches
    // Total. An empty list counts as complete instead of dividing by zero.
    const std::int64_t percent = progress.Total > 0 ? progress.Done * 100 / progress.Total : 100;
    const std::string percentText = " (" + std::to_string(percent) + "%)";
    std::string rate;
    std::string left;
    if (progress.Rate > 0) {
        rate = ", " + FormatRate(progress.Rate);
        // Done beyond Total counts as nothing left, not as negative time. 100 files at 8 a second
        // take 12.5 seconds, rounded up to 13.
        const double seconds = std::ceil(
            static_cast<double>(std::max<std::int64_t>(progress.Total - progress.Done, 0)) /
            progress.Rate);
        // The cap keeps a tiny rate from giving a value too large to convert to an integer.
        left = ", " + FormatDuration(static_cast<std::int64_t>(std::min(seconds, 1e9))) + " left";
    }
    const std::string status = progress.Status.empty() ? "" : progress.Status + " ";

    // From the fullest line to the barest: the first that fits is shown.
    const std::string candidates[] = {
        status + count + percentText + rate + left,
        count + percentText + rate + left,
        count + percentText + rate,
        count + percentText,
        count,
    };
    for (const std::string& line : candidates) {
        if (DisplayWidth(line) <= room) return line;
    }
    return CutToWidth(count, room);
}

}  // namespace korvalin
