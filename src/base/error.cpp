#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace korvalin {

Failure FileSystemFailure(const std::string& source, const std::string& what,
                          const std::string& path, int errorNumber) {
    std::int32_t number = errors::FileSystem;
    switch (errorNumber) {
        case ENOENT: number = errors::FileNotFound; break;
        case EACCES:
        case EPERM:
        case EROFS: number = errors::PermissionDenied; break;
        case ENOTDIR: number = errors::PathNotFound; break;
        default: break;
    }
    return Failure(number, source,
                   what + " " + path + ": " + std::strerror(errorNumber));
}

}  // namespace korvalin
