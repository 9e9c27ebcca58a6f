/*
 * Takes the user's locale from the environment, or the classic one if that fails; SystemTimestamp
 * always gives nothing here.
 */
#include <stdexcept>

#include "runlog/regional_format.h"

namespace korvalin {

std::locale UserLocale() {
    try {
        return std::locale("");
    } catch (const std::runtime_error&) {
        return std::locale::classic();
    }
}

std::optional<std::string> SystemTimestamp(LocalMoment, bool, const std::locale&) {
    return std::nullopt;
}

}  // namespace korvalin
