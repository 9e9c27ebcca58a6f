#include "platform/fault_point.h"

#ifdef KORVALIN_CRASH_TRIALS

#include <signal.h>

#include <cstdlib>

namespace korvalin {

void EndAtOnce() {
    ::raise(SIGKILL);
    std::abort();  // not reached: SIGKILL cannot be caught
}

}  // namespace korvalin

#endif
