#include "base/local_time.h"

namespace korvalin {

std::optional<std::tm> LocalTime(std::time_t moment) {
    // The C runtime's own reentrant form; it also reads TZ.
    std::tm fields{};
    if (::localtime_s(&fields, &moment) != 0) return std::nullopt;
    return fields;
}

}  // namespace korvalin
