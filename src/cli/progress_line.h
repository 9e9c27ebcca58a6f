#pragma once

#include <cstdint>
#include <string>
#include <string_view>

namespace korvalin {

// Where a run stands, as the progress line shows it.
struct Progress {
    std::string Status;      // printable text: "Working..."
    std::int64_t Done = -1;  // files of the list passed; negative: no count yet
    std::int64_t Total = 0;  // files in the list
    double Rate = 0;         // files per second; 0 while not known
};

// The progress line for a terminal `columns` wide:
// "Working... 1,234 of 20,000 (6%), 85 files/s, 3:40 left". It never takes
// the last column, where some terminals wrap at once, so it never wraps; when
// the terminal is narrower it gives up the status (the numbers say more), the
// time left, the rate and the percentage in that order, and cuts what remains
// at the end.
std::string ProgressLine(const Progress& progress, int columns);

// 1234567 as "1,234,567".
std::string GroupedNumber(std::int64_t number);

// Columns that printable UTF-8 text takes on a terminal: two for East Asian
// wide characters, none for combining marks.
int DisplayWidth(std::string_view text);

}  // namespace korvalin
