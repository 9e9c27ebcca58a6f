#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/error.h"
#include "platform/whole_file_io.h"

namespace korvalin {

UniqueFd OpenLogForAppending(const std::string& path, const std::string& source) {
    UniqueFd fd(::open(path.c_str(), O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_CLOEXEC, 0666));
    if (!fd) throw FileSystemFailure(source, "Cannot open", path, errno);
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Failure(errors::PermissionDenied, source,
                      "The log " + path + " is not a regular file.");
    }
    return fd;
}

}  // namespace korvalin
