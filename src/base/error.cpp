/*
 * Turns exceptions and errno values into the error records the program reports. FileSystemFailure
 * picks the number and NotThere later tests it, so the two must agree on which numbers mean an
 * absent path.
 */
#include "base/error.h"

#include <cerrno>
#include <cstring>

namespace korvalin {

ErrorRecord RecordOf(const std::exception& failure, const std::string& source) {
    if (const auto* known = dynamic_cast<const Failure*>(&failure)) return known->Record();
    return {errors::FileSystem, source, failure.what()};
}

Failure FileSystemFailure(const std::string& source, const std::string& what,
                          const std::string& path, int errorNumber) {
    std::int32_t number = errors::FileSystem;
    switch (errorNumber) {
        case ENOENT:
            number = errors::FileNotFound;
            break;
        case EACCES:
        case EPERM:
        case EROFS:
            number = errors::PermissionDenied;
            break;
        // A component before the last is not a folder, so the path cannot exist; NotThere answers
        // true for this number as well.
        case ENOTDIR:
            number = errors::PathNotFound;
            break;
        default:
            break;
    }
    return Failure(number, source, what + " " + path + ": " + std::strerror(errorNumber));
}

bool Failure::NotThere() const noexcept {
    return record_.Number == errors::FileNotFound || record_.Number == errors::PathNotFound;
}

}  // namespace korvalin
