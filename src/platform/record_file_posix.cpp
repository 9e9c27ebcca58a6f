/*
 * Implements the record file calls on POSIX descriptors and paths, reporting failure by an empty
 * descriptor or false.
 */
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>

#include "platform/posix_io.h"
#include "platform/record_file.h"
#include "platform/retrying.h"

namespace korvalin {

UniqueFd OpenOwnRecord(const std::string& path, RecordAccess access) {
    const int flags = access == RecordAccess::Read ? O_RDONLY : O_RDWR;
    UniqueFd fd(
        Retrying([&] { return ::open(path.c_str(), flags | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY); }));
    struct stat info {};
    // The checks look at the open descriptor, not the path, so the file judged is the very one
    // returned, even if the path is renamed meanwhile.
    if (!fd || ::fstat(fd.Get(), &info) != 0 || !S_ISREG(info.st_mode) ||
        info.st_uid != ::geteuid()) {
        return {};
    }
    return fd;
}

UniqueFd CreateNewRecord(const std::string& path) {
    return UniqueFd(Retrying([&] {
        return ::open(path.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    }));
}

bool LockRecord(int fd, bool wait) {
    // A signal during a waiting flock restarts it; without `wait`, a held lock gives false at
    // once.
    return Retrying([&] { return ::flock(fd, wait ? LOCK_EX : LOCK_EX | LOCK_NB); }) == 0;
}

bool RenameRecord(const std::string& from, const std::string& to) {
    return ::rename(from.c_str(), to.c_str()) == 0;
}

bool RemoveRecord(const std::string& path) {
    return ::unlink(path.c_str()) == 0 || errno == ENOENT;
}

bool IsRemovedRecord(int fd) {
    struct stat info {};
    // Unlinking the last name of an open file leaves its link count at 0; a failed fstat counts as
    // removed too.
    return ::fstat(fd, &info) != 0 || info.st_nlink == 0;
}

bool IsOwnPrivateFolder(const FolderHandle& folder) {
    const FileStatus status = folder.Status();
    return IsUsersAlone(status.Owner, status.Mode);
}

}  // namespace korvalin
