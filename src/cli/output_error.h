#pragma once

// Why a write to the output failed, read right after the failure.
namespace korvalin {

// The errno of the write that just failed; 0 when none was set. POSIX gives
// it as it is. Windows' C runtime knows no errno for a pipe whose reader is
// gone and says EINVAL; that case is EPIPE here, as on every other system.
int LastOutputError();

}  // namespace korvalin
