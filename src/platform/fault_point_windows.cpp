#include "platform/fault_point.h"

#ifdef KORVALIN_CRASH_TRIALS

#include <windows.h>

#include <cstdlib>

namespace korvalin {

void EndAtOnce() {
    // Unlike ExitProcess, no library is told and no buffer is written out,
    // as when the power goes or the process is killed.
    ::TerminateProcess(::GetCurrentProcess(), 9);
    std::abort();  // not reached
}

}  // namespace korvalin

#endif
