#include <fcntl.h>
#include <unistd.h>

#include <cerrno>

#include "base/error.h"
#include "platform/c_file.h"

namespace korvalin {

CFile OpenCFileForUpdate(const std::string& path, const std::string& source) {
    const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0666);
    if (fd < 0) throw FileSystemFailure(source, "Cannot open", path, errno);
    CFile file(::fdopen(fd, "r+b"));
    if (!file) {
        const int error = errno;
        ::close(fd);
        throw FileSystemFailure(source, "Cannot open", path, error);
    }
    return file;
}

}  // namespace korvalin
