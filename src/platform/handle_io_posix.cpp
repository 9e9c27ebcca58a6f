/*
 * Reads and writes files through POSIX descriptors, and truncates, flushes and closes them; it
 * also handles the limit on open files and the building of system errors. Both writers pass a
 * lambda to one loop, which repeats the call until no bytes are left. The writers and ReadAt leave
 * the cause of a failure in errno, so LastSystemError has to be asked before another call replaces
 * it.
 */
#include <sys/resource.h>
#include <unistd.h>

#include <cerrno>

#include "platform/handle_io.h"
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
        // A zero return would leave `done` where it is and the loop without end. The call set no
        // errno for it, so one is supplied.
        if (written == 0) {
            errno = ENOSPC;
            return false;
        }
        // A short write is normal: when 4 of 10 bytes are taken, the next call starts at byte 4
        // and asks for 6.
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

std::int64_t ReadAt(int fd, std::uint64_t offset, char* into, std::size_t size) {
    // One pread may give fewer bytes than asked, and gives 0 at the end of the file; a caller that
    // needs them all has to call again.
    return Retrying([&] { return ::pread(fd, into, size, static_cast<off_t>(offset)); });
}

bool TruncateTo(int fd, std::uint64_t size) {
    return ::ftruncate(fd, static_cast<off_t>(size)) == 0;
}

bool SyncData(int fd) { return ::fdatasync(fd) == 0; }

bool CloseChecked(UniqueFd& fd) { return fd.Close() == 0; }

std::optional<std::uint64_t> OpenHandleLimit() {
    rlimit limit{};
    // An unlimited and an unreadable limit both answer nothing, so the caller cannot tell them
    // apart.
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) {
        return std::nullopt;
    }
    return static_cast<std::uint64_t>(limit.rlim_cur);
}

void RaiseOpenHandleLimit() {
    rlimit limit{};
    if (::getrlimit(RLIMIT_NOFILE, &limit) != 0 || limit.rlim_cur == limit.rlim_max) return;
    limit.rlim_cur = limit.rlim_max;
    // Linux refuses an unlimited soft limit; the most it takes is fs.nr_open.
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0 && limit.rlim_max == RLIM_INFINITY) {
        limit.rlim_cur = 1024 * 1024;
        ::setrlimit(RLIMIT_NOFILE, &limit);
    }
}

int LastSystemError() { return errno; }

Failure SystemFailure(const std::string& source, const std::string& what, const std::string& path,
                      int error) {
    return FileSystemFailure(source, what, path, error);
}

}  // namespace korvalin
