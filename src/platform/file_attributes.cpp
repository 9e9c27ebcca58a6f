/*
 * Gives a file's owner write permission by reading its mode and handing it to the overload that
 * decides whether chmod is needed; a failure of either system call is raised with its errno.
 */
#include "platform/file_attributes.h"

#include <sys/stat.h>

#include <cerrno>

#include "platform/error.h"

namespace korvalin {

void SetAttributesNormal(const std::string& path) {
    struct stat status {};
    if (::stat(path.c_str(), &status) != 0) {
        throw FileSystemFailure("SetAttributesNormal", "Cannot reach", path, errno);
    }
    SetAttributesNormal(path, status.st_mode);
}

void SetAttributesNormal(const std::string& path, mode_t currentMode) {
    if ((currentMode & S_IWUSR) != 0) return;  // already writable: nothing to change
    // st_mode also carries file-type bits, which the mask strips: 0100444 becomes 0444, then 0644.
    if (::chmod(path.c_str(), (currentMode & 07777) | S_IWUSR) != 0) {
        throw FileSystemFailure("SetAttributesNormal", "Cannot make writable", path, errno);
    }
}

}  // namespace korvalin
