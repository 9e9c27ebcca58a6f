#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace korvalin {

// A POSIX file descriptor that is closed when it goes out of scope.
class UniqueFd {
  public:
    using Native = int;

    UniqueFd() = default;
    explicit UniqueFd(int fd) noexcept : fd_(fd) {}
    ~UniqueFd() { Close(); }

    UniqueFd(UniqueFd&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Gives the descriptor up without closing it.
    int Release() noexcept { return std::exchange(fd_, -1); }

    // Closes now; close(2)'s result (0, or -1 with errno set).
    int Close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 ? 0 : ::close(fd);
    }

  private:
    int fd_ = -1;
};

// open(2) with close-on-exec; an empty descriptor when it fails (errno tells why).
inline UniqueFd OpenFd(const std::string& path, int flags) {
    return UniqueFd(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY));
}

}  // namespace korvalin
