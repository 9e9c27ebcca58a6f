#pragma once

#include <fcntl.h>
#include <unistd.h>

#include <string>
#include <utility>

namespace korvalin {

// A POSIX file descriptor that is closed when it goes out of scope.
class FileDescriptor {
  public:
    FileDescriptor() = default;
    explicit FileDescriptor(int fd) noexcept : fd_(fd) {}
    ~FileDescriptor() { Close(); }

    FileDescriptor(FileDescriptor&& other) noexcept : fd_(std::exchange(other.fd_, -1)) {}
    FileDescriptor& operator=(FileDescriptor&& other) noexcept {
        if (this != &other) {
            Close();
            fd_ = std::exchange(other.fd_, -1);
        }
        return *this;
    }
    FileDescriptor(const FileDescriptor&) = delete;
    FileDescriptor& operator=(const FileDescriptor&) = delete;

    int Get() const noexcept { return fd_; }
    explicit operator bool() const noexcept { return fd_ >= 0; }

    // Closes now and gives close(2)'s result (0, or -1 with errno set): for
    // callers that must know whether what they wrote reached the file.
    int Close() noexcept {
        const int fd = std::exchange(fd_, -1);
        return fd < 0 ? 0 : ::close(fd);
    }

  private:
    int fd_ = -1;
};

// open(2) with close-on-exec; an empty descriptor when it fails (errno tells why).
inline FileDescriptor OpenFileDescriptor(const std::string& path, int flags) {
    return FileDescriptor(::open(path.c_str(), flags | O_CLOEXEC | O_NOCTTY));
}

}  // namespace korvalin
