/*
 * Ends the process at the wanted passage of one step, chosen by the environment as read at the
 * first call.
 */
#include "platform/fault_point.h"

#ifdef KORVALIN_CRASH_TRIALS

#include <atomic>
#include <cstdlib>
#include <string>

namespace korvalin {

void FaultPoint(const char* step) {
    static const std::string chosen = [] {
        const char* value = std::getenv("KORVALIN_CRASH_AFTER");
        return std::string(value != nullptr ? value : "");
    }();
    if (chosen.empty()) return;
    const std::size_t hash = chosen.find('#');
    if (chosen.compare(0, hash, step) != 0) return;
    // Only the chosen step gets this far, so one counter is enough: "copy#3" lets two passages go
    // by and ends at the third.
    static std::atomic<long> passages{0};
    const long wanted = hash == std::string::npos ? 1 : std::atol(chosen.c_str() + hash + 1);
    if (++passages == wanted) EndAtOnce();
}

}  // namespace korvalin

#endif
