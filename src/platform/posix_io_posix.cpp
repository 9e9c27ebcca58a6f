/*
 * Reads where links lead, resolves paths, and judges from a folder's owner and mode whether it is
 * the user's alone.
 */
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include "platform/posix_io.h"

namespace korvalin {

std::optional<std::string> ReadLinkTarget(const std::string& path) {
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::nullopt;
        // A target that fills the buffer may have been cut: read it again
        // into a larger one.
        if (static_cast<std::size_t>(length) < target.size()) {
            // readlink writes no terminator, so only the returned length tells where the target
            // ends.
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::optional<std::string> CanonicalPath(const std::string& path) {
    // Given a null buffer, realpath allocates the result, which has to go back through free, even
    // when copying it into the string throws.
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                            &::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

bool IsUsersAlone(uid_t owner, mode_t mode) {
    // For the user's own folder, mode 0755 passes and 0775 fails on the group's write bit; read
    // access plays no part.
    return owner == ::geteuid() && (mode & (S_IWGRP | S_IWOTH)) == 0;
}

}  // namespace korvalin
