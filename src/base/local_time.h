#pragma once

#include <ctime>
#include <optional>

namespace korvalin {

// The calendar fields of `moment` (seconds since 1970 UTC) in the process's
// time zone (TZ, else the system's); nothing when the C library cannot
// convert it. Safe to call from several threads at once.
std::optional<std::tm> LocalTime(std::time_t moment);

}  // namespace korvalin
