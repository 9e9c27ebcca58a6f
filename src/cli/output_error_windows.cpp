#include <windows.h>

#include <cerrno>

#include "cli/output_error.h"

namespace korvalin {

int LastOutputError() {
    const int error = errno;
    // The reader closed its end: Windows says the pipe is being closed (or is
    // broken), which the C runtime turns into EINVAL.
    const DWORD last = ::GetLastError();
    if (error == EINVAL && (last == ERROR_NO_DATA || last == ERROR_BROKEN_PIPE)) return EPIPE;
    return error;
}

}  // namespace korvalin
