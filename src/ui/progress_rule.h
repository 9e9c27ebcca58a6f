#pragma once

#include <cstdint>

namespace korvalin {

// Where the progress bar's fill starts, in hundredths of the bar's width
// (the fill is as wide as the bar): -100 shows an empty bar, 0 a full one.
// `current` is the place in the list whose last index is `last`.
double ProgressLeft(std::int64_t current, std::int64_t last);

}  // namespace korvalin
