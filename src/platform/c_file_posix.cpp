/*
 * Opens C streams and moves within them through POSIX calls. Opening for update goes through a
 * descriptor, since no standard fopen mode creates a missing file, keeps existing content and
 * still writes at any position.
 */
#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/c_file.h"

namespace korvalin {

CFile OpenCFile(const std::string& path, const char* mode) {
    return CFile(std::fopen(path.c_str(), mode));
}

CFile OpenCFileForUpdate(const std::string& path, const std::string& source) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw FileSystemFailure(source, "Cannot open", path, errno);
    CFile file(::fdopen(fd, "r+b"));
    if (!file) {
        // The stream did not take over the descriptor, so it is closed here, and close may
        // overwrite errno.
        const int error = errno;
        ::close(fd);
        throw FileSystemFailure(source, "Cannot open", path, error);
    }
    return file;
}

bool SeekCFile(std::FILE* file, std::int64_t offset, int origin) {
    return ::fseeko(file, static_cast<off_t>(offset), origin) == 0;
}

std::int64_t TellCFile(std::FILE* file) { return ::ftello(file); }

}  // namespace korvalin
