#pragma once

// The handle the system gives for an open file or folder, closed when it goes
// out of scope: a descriptor on POSIX systems, a HANDLE on Windows. Headers
// shared by both hold an OsHandle; the code of one system uses its own type.
#ifdef _WIN32
#include "platform/unique_handle.h"
namespace korvalin {
using OsHandle = UniqueHandle;
}
#else
#include "platform/unique_fd.h"
namespace korvalin {
using OsHandle = UniqueFd;
}
#endif
