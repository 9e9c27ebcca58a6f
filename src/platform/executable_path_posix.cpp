/*
 * Asks the kernel's own link for the executable, so a system without /proc mounted gets an
 * exception instead of a path.
 */
#include <cerrno>
#include <optional>
#include <utility>

#include "base/error.h"
#include "platform/executable_path.h"
#include "platform/posix_io.h"

namespace korvalin {

std::string ExecutablePath() {
    std::optional<std::string> path = ReadLinkTarget("/proc/self/exe");
    if (!path) throw FileSystemFailure("ExecutablePath", "Cannot read", "/proc/self/exe", errno);
    return std::move(*path);
}

}  // namespace korvalin
