#include "platform/executable_path.h"

#include <unistd.h>

#include <cerrno>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"

namespace korvalin {

std::string ExecutablePath() {
    std::vector<char> buffer(4096);
    for (;;) {
        const ssize_t length = ::readlink("/proc/self/exe", buffer.data(), buffer.size());
        if (length < 0) throw FileSystemFailure("ExecutablePath", "Cannot read", "/proc/self/exe", errno);
        if (static_cast<std::size_t>(length) < buffer.size()) {
            return std::string(buffer.data(), static_cast<std::size_t>(length));
        }
        buffer.resize(buffer.size() * 2);
    }
}

std::string ExecutableFolder() { return SplitPath(ExecutablePath(), PathFolder, true); }

std::string ExecutableBaseName() { return SplitPath(ExecutablePath(), PathBaseName); }

std::string BesideExecutable(const std::string& extension) {
    return WithTrailingSeparator(ExecutableFolder()) + ExecutableBaseName() + extension;
}

}  // namespace korvalin
