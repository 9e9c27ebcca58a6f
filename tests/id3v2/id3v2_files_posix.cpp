/*
 * Answers the tests' questions about a file's identity, time and mode through POSIX calls,
 * throwing when one fails so that no test goes on with a made-up value.
 */
#include <fcntl.h>
#include <sys/stat.h>

#include <stdexcept>

#include "id3v2/id3v2_files.h"

namespace korvalin::test {

struct stat StatOf(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0) throw std::runtime_error("cannot stat " + path);
    return info;
}

std::uint64_t FileNumberOf(const std::string& path) { return StatOf(path).st_ino; }

std::int64_t ModifiedSecondsOf(const std::string& path) { return StatOf(path).st_mtim.tv_sec; }

void SetModifiedSeconds(const std::string& path, std::int64_t seconds) {
    // Access time comes first, then modification time. Flags of 0 follow a symbolic link, whereas
    // StatOf looks at the link itself.
    const timespec times[2] = {{static_cast<time_t>(seconds), 0},
                               {static_cast<time_t>(seconds), 0}};
    if (::utimensat(AT_FDCWD, path.c_str(), times, 0) != 0) {
        throw std::runtime_error("cannot set the time of " + path);
    }
}

void MakeReadOnly(const std::string& path) {
    if (::chmod(path.c_str(), 0444) != 0) throw std::runtime_error("cannot chmod " + path);
}

}  // namespace korvalin::test
