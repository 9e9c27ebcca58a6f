/*
 * Converts through localtime_r, which fills this call's own struct, not shared storage.
 */
#include "base/local_time.h"

namespace korvalin {

std::optional<std::tm> LocalTime(std::time_t moment) {
    std::tm fields{};
    if (::localtime_r(&moment, &fields) == nullptr) return std::nullopt;
    return fields;
}

}  // namespace korvalin
