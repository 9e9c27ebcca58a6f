#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/app_files.h"
#include "platform/posix_io.h"
#include "platform/retrying.h"
#include "platform/whole_file_io.h"

namespace korvalin {

namespace {

[[noreturn]] void NotUsed(const std::string& source, const std::string& what) {
    throw Failure(errors::PermissionDenied, source, "Not used: " + what);
}

// The folder that holds the log at `path`. The program's own log lies in a
// folder it keeps for the user: one that is no link and that nobody else may
// write in, or another user could put a link or a file of theirs in the log's
// place at any time. A log the user named may lie in any folder (a shared one
// such as /tmp included): the log itself is checked as it is opened.
UniqueFd OpenLogFolder(const std::string& path, const std::string& folder,
                       const std::string& source) {
    const bool own = path == LogFilePath();
    UniqueFd fd(Retrying([&] {
        return ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC | (own ? O_NOFOLLOW : 0));
    }));
    if (!fd && own && errno == ELOOP) {
        NotUsed(source, "the log " + path + ": its folder is a link.");
    }
    if (!fd) throw FileSystemFailure(source, "Cannot open", path, errno);
    struct stat status {};
    if (own && (::fstat(fd.Get(), &status) != 0 || !IsUsersAlone(status.st_uid, status.st_mode))) {
        NotUsed(source, "the log " + path +
                            ": its folder belongs to someone else or others may write in it.");
    }
    return fd;
}

}  // namespace

void CheckLogFolder(const std::string& path, const std::string& source) {
    OpenLogFolder(path, SplitFolderAndName(path).Folder, source);
}

UniqueFd OpenLogForAppending(const std::string& path, const std::string& source) {
    const FolderAndName place = SplitFolderAndName(path);
    const UniqueFd folder = OpenLogFolder(path, place.Folder, source);
    UniqueFd fd(Retrying([&] {
        return ::openat(
            folder.Get(), place.Name.c_str(),
            O_WRONLY | O_APPEND | O_CREAT | O_NONBLOCK | O_NOFOLLOW | O_NOCTTY | O_CLOEXEC, 0666);
    }));
    // What another user put in the log's place is never written: through a
    // link, into a file of theirs, or into a second name of a file elsewhere.
    if (!fd && errno == ELOOP) NotUsed(source, "the log " + path + " is a link.");
    if (!fd) throw FileSystemFailure(source, "Cannot open", path, errno);
    struct stat status {};
    if (::fstat(fd.Get(), &status) != 0 || !S_ISREG(status.st_mode)) {
        throw Failure(errors::PermissionDenied, source,
                      "The log " + path + " is not a regular file.");
    }
    if (status.st_uid != ::geteuid())
        NotUsed(source, "the log " + path + " belongs to someone else.");
    if (status.st_nlink != 1) {
        NotUsed(source, "the log " + path + " has more than one name (a hard link).");
    }
    return fd;
}

}  // namespace korvalin
