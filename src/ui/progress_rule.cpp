#include "ui/progress_rule.h"

namespace korvalin {

double ProgressLeft(std::int64_t current, std::int64_t last) {
    // A one-entry list has no share to show: the bar stays empty.
    const double remaining =
        last == 0 ? 100.0 : 100.0 * static_cast<double>(last - current) / static_cast<double>(last);
    return remaining <= 100.0 ? -remaining : 0.0;
}

}  // namespace korvalin
