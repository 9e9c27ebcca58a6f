#include "platform/posix_io.h"

#include <stdlib.h>
#include <unistd.h>

#include <cerrno>

#include "platform/retrying.h"

namespace korvalin {

namespace {

// Writes every byte through `write`, which writes from a position within
// `bytes` and gives what write(2) and pwrite(2) give.
template <typename Write>
bool WriteEvery(std::string_view bytes, Write write) {
    for (std::size_t done = 0; done < bytes.size();) {
        const ssize_t written = Retrying([&] { return write(done); });
        if (written < 0) return false;
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        done += static_cast<std::size_t>(written);
    }
    return true;
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    return WriteEvery(bytes, [&](std::size_t done) {
        return ::write(fd, bytes.data() + done, bytes.size() - done);
    });
}

bool WriteAllAt(int fd, std::uint64_t offset, std::string_view bytes) {
    return WriteEvery(bytes, [&](std::size_t done) {
        return ::pwrite(fd, bytes.data() + done, bytes.size() - done,
                        static_cast<off_t>(offset + done));
    });
}

std::optional<std::string> ReadLinkTarget(const std::string& path) {
    std::string target(4096, '\0');
    for (;;) {
        const ssize_t length = ::readlink(path.c_str(), target.data(), target.size());
        if (length < 0) return std::nullopt;
        // A target that fills the buffer may have been cut: read it again
        // into a larger one.
        if (static_cast<std::size_t>(length) < target.size()) {
            target.resize(static_cast<std::size_t>(length));
            return target;
        }
        target.resize(target.size() * 2);
    }
}

std::optional<std::string> CanonicalPath(const std::string& path) {
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                            &::free);
    if (!resolved) return std::nullopt;
    return std::string(resolved.get());
}

}  // namespace korvalin
