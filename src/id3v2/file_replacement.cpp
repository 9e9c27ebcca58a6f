/*
 * Swaps in a new version of a file by building a full copy beside it and renaming that copy over
 * the old name. The new start is written first, then the rest is taken from the already open
 * source, then owner and mode are set and the data is flushed; the rename comes last because it is
 * what exposes the result. Cleanup recognises abandoned copies by name alone, so the pattern built
 * here and the name check must change together.
 */
#include "id3v2/file_replacement.h"

#include <dirent.h>
#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <memory>

#include "platform/error.h"
#include "platform/unique_fd.h"

namespace korvalin::id3v2 {

namespace {

constexpr std::string_view Marker = ".korvalin-";
constexpr std::size_t UniqueChars = 6;  // what mkstemp puts in for XXXXXX
// Room for the marker and the unique part within the 255-byte name limit.
constexpr std::size_t MaxNameInTemp = 200;

struct DirCloser {
    void operator()(DIR* dir) const noexcept { ::closedir(dir); }
};

// The temporary file is removed unless it has been renamed into place.
class TemporaryFile {
  public:
    // Takes over a file that already exists; an empty path means there is nothing left to remove.
    explicit TemporaryFile(std::string path) : path_(std::move(path)) {}
    ~TemporaryFile() {
        if (!path_.empty()) ::unlink(path_.c_str());
    }
    TemporaryFile(const TemporaryFile&) = delete;
    TemporaryFile& operator=(const TemporaryFile&) = delete;
    const std::string& Path() const { return path_; }
    void Release() { path_.clear(); }

  private:
    std::string path_;
};

bool WriteAll(int fd, std::string_view bytes) {
    while (!bytes.empty()) {
        const ssize_t written = ::write(fd, bytes.data(), bytes.size());
        if (written < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        // A write may take fewer bytes than asked, so the loop goes on with what is left.
        bytes.remove_prefix(static_cast<std::size_t>(written));
    }
    return true;
}

// Copies `from` (starting at `offset`) to the end of `to`, up to the end of `from`.
bool CopyRest(int from, off_t offset, int to) {
    bool kernelCopy = true;
    while (kernelCopy) {
        // The call advances `offset` itself and appends at the position of `to`, so the fallback
        // below resumes exactly where the kernel copy stopped.
        const ssize_t copied =
            ::copy_file_range(from, &offset, to, nullptr, std::size_t{1} << 30, 0);
        if (copied == 0) return true;
        if (copied > 0) continue;
        if (errno == EINTR) continue;
        // Not offered between these two files: copy through a buffer instead.
        if (errno != EXDEV && errno != ENOSYS && errno != EINVAL && errno != EOPNOTSUPP) {
            return false;
        }
        kernelCopy = false;
    }
    auto buffer = std::make_unique<std::array<char, 256 * 1024>>();
    while (true) {
        const ssize_t got = ::pread(from, buffer->data(), buffer->size(), offset);
        if (got < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (got == 0) return true;
        if (!WriteAll(to, std::string_view(buffer->data(), static_cast<std::size_t>(got)))) {
            return false;
        }
        offset += got;
    }
}

// The file that `path` finally names, links followed.
std::string Target(const std::string& path) {
    struct stat link {};
    // Renaming onto a link would replace the link itself, so its target is looked up first.
    if (::lstat(path.c_str(), &link) != 0 || !S_ISLNK(link.st_mode)) return path;
    std::unique_ptr<char, decltype(&std::free)> resolved(::realpath(path.c_str(), nullptr),
                                                         &std::free);
    return resolved ? std::string(resolved.get()) : path;
}

}  // namespace

void ReplaceFileStart(const std::string& failureSource, const std::string& path, int source,
                      const struct stat& original, std::string_view head, std::uint64_t keepFrom) {
    const auto fail = [&](const char* what, int error) {
        throw FileSystemFailure(failureSource, what, path, error);
    };

    const std::string target = Target(path);
    const std::size_t slash = target.rfind('/');
    // The copy shares the target's folder because a rename cannot cross file systems:
    // "/music/a.mp3" splits into "/music/" and "a.mp3".
    const std::string folder = slash == std::string::npos ? "./" : target.substr(0, slash + 1);
    const std::string name = slash == std::string::npos ? target : target.substr(slash + 1);

    // The longest name is 1 + 200 + 10 + 6 = 217 bytes.
    std::string pattern = folder + "." + name.substr(0, MaxNameInTemp) + std::string(Marker) +
                          std::string(UniqueChars, 'X');
    // This fills in the X characters within `pattern`, which therefore holds the real name only
    // afterwards.
    UniqueFd copy(::mkostemp(pattern.data(), O_CLOEXEC));
    if (!copy) fail("Cannot create a temporary copy beside", errno);
    TemporaryFile temporary(pattern);

    if (!WriteAll(copy.Get(), head) ||
        !CopyRest(source, static_cast<off_t>(keepFrom), copy.Get())) {
        fail("Cannot write the tag of", errno);
    }
    // Owner first: changing it may clear set-id bits that the mode then restores.
    if (::fchown(copy.Get(), original.st_uid, original.st_gid) != 0) {
        // When the owner cannot be changed, the group alone is tried; failure here is accepted.
        [[maybe_unused]] const int ignored =
            ::fchown(copy.Get(), static_cast<uid_t>(-1), original.st_gid);
    }
    // Flushing and closing must succeed before the rename, while the original is still in place.
    if (::fchmod(copy.Get(), original.st_mode & 07777) != 0 || ::fsync(copy.Get()) != 0 ||
        copy.Close() != 0) {
        fail("Cannot write the tag of", errno);
    }
    if (::rename(temporary.Path().c_str(), target.c_str()) != 0) {
        fail("Cannot write the tag of", errno);
    }
    // The temporary name is gone now, so the destructor must not unlink it.
    temporary.Release();
}

bool IsLeftoverCopyName(std::string_view name) {
    const std::size_t suffix = Marker.size() + UniqueChars;
    // The shortest match has 18 characters: the dot, one from the original name and the 16 of the
    // suffix, as in ".a.korvalin-Ab12Cd".
    if (name.size() < 2 + suffix || name.front() != '.') return false;
    if (name.substr(name.size() - suffix, Marker.size()) != Marker) return false;
    for (const char c : name.substr(name.size() - UniqueChars)) {
        const bool alphanumeric =
            (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9');
        if (!alphanumeric) return false;
    }
    return true;
}

void RemoveLeftoverCopies(const std::string& folder) {
    std::unique_ptr<DIR, DirCloser> dir(::opendir(folder.c_str()));
    if (!dir) return;
    const int dirFd = ::dirfd(dir.get());
    while (const dirent* entry = ::readdir(dir.get())) {
        if (!IsLeftoverCopyName(entry->d_name)) continue;
        struct stat info {};
        // Links are not followed, so a link with a matching name is not a regular file and stays.
        if (::fstatat(dirFd, entry->d_name, &info, AT_SYMLINK_NOFOLLOW) == 0 &&
            S_ISREG(info.st_mode)) {
            ::unlinkat(dirFd, entry->d_name, 0);
        }
    }
}

}  // namespace korvalin::id3v2
