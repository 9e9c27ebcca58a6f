#include "platform/replace_file.h"

#include <fcntl.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <memory>

#include "platform/error.h"
#include "platform/path_functions.h"
#include "platform/unique_fd.h"

namespace korvalin {

namespace {

constexpr const char* Source = "ReplaceFileContent";

void WriteAll(int fd, std::string_view bytes, const std::string& path) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            throw FileSystemFailure(Source, "Cannot write", path, errno);
        }
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
}

// The permission bits a newly created file gets from the user's umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

struct Target {
    std::string path;  // links resolved
    mode_t mode;
};

// Where the new content goes, and with which permission bits. Opening an
// existing file for writing refuses a read-only file, as writing in place
// would; a folder, a device (a link to /dev/null) or a pipe is no file to
// replace, and renaming over it would destroy what stands there.
Target FindTarget(const std::string& path) {
    const UniqueFd existing(OpenFd(path, O_WRONLY | O_NONBLOCK));
    if (!existing) {
        if (errno != ENOENT) throw FileSystemFailure(Source, "Cannot write", path, errno);
        return {path, NewFileMode()};
    }
    struct stat status {};
    if (::fstat(existing.Get(), &status) != 0)
        throw FileSystemFailure(Source, "Cannot write", path, errno);
    if (!S_ISREG(status.st_mode)) {
        throw Failure(errors::PermissionDenied, Source, path + " is not a regular file.");
    }
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                            &::free);
    if (!resolved) throw FileSystemFailure(Source, "Cannot resolve", path, errno);
    return {resolved.get(), static_cast<mode_t>(status.st_mode & 07777)};
}

}  // namespace

void ReplaceFileContent(const std::string& path, std::string_view content) {
    const Target target = FindTarget(path);

    // Hidden, so that a file search never takes it for one of the user's files.
    const std::string folder = SplitPath(target.path, PathFolder, false);
    std::string tempPath = folder + "." + SplitPath(target.path, PathFileName) + ".XXXXXX";
    UniqueFd temp(::mkostemp(tempPath.data(), O_CLOEXEC));
    if (!temp) throw FileSystemFailure(Source, "Cannot create", tempPath, errno);
    try {
        WriteAll(temp.Get(), content, tempPath);
        if (::fchmod(temp.Get(), target.mode) != 0 || ::fsync(temp.Get()) != 0 ||
            temp.Close() != 0) {
            throw FileSystemFailure(Source, "Cannot write", tempPath, errno);
        }
        if (::rename(tempPath.c_str(), target.path.c_str()) != 0) {
            throw FileSystemFailure(Source, "Cannot replace", target.path, errno);
        }
    } catch (...) {
        ::unlink(tempPath.c_str());
        throw;
    }

    // Make the rename itself durable; the content is already safe either way.
    const UniqueFd folderFd(OpenFd(folder.empty() ? "." : folder, O_RDONLY | O_DIRECTORY));
    if (folderFd) ::fsync(folderFd.Get());
}

}  // namespace korvalin
