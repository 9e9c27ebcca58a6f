#include "platform/executable_path.h"

#include <cerrno>
#include <optional>
#include <utility>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/posix_io.h"

namespace korvalin {

std::string ExecutablePath() {
    std::optional<std::string> path = ReadLinkTarget("/proc/self/exe");
    if (!path) throw FileSystemFailure("ExecutablePath", "Cannot read", "/proc/self/exe", errno);
    return std::move(*path);
}

std::string ExecutableFolder() { return SplitPath(ExecutablePath(), PathFolder, true); }

std::string ExecutableBaseName() { return SplitPath(ExecutablePath(), PathBaseName); }

std::string BesideExecutable(const std::string& extension) {
    return WithTrailingSeparator(ExecutableFolder()) + ExecutableBaseName() + extension;
}

}  // namespace korvalin
