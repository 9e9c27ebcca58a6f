/*
 * Sets and reports file permissions through the POSIX mode bits, in the four-digit form that the
 * two constants use.
 */
#include <sys/stat.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <stdexcept>
#include <string>

#include "support/file_access_rights.h"

namespace korvalin::test {

const char* const ReadOnlyAccess = "0444";
// The fixtures write with the usual umask (022).
const char* const NormalAccess = "0644";

void MakeReadOnly(const std::string& path) {
    if (::chmod(path.c_str(), 0444) != 0) {
        throw std::runtime_error("chmod " + path + ": " + std::strerror(errno));
    }
}

void MakeHidden(const std::string&) {}

std::string AccessOf(const std::string& path) {
    struct stat status {};
    // Any failure of stat counts as missing, not just an absent file.
    if (::stat(path.c_str(), &status) != 0) return "missing";
    char octal[8];
    // The mask drops the file type: a regular file's 0100444 becomes "0444".
    std::snprintf(octal, sizeof octal, "%04o", static_cast<unsigned>(status.st_mode & 07777));
    return octal;
}

}  // namespace korvalin::test
