#include <dirent.h>
#include <fcntl.h>
#include <linux/magic.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <sys/vfs.h>
#include <unistd.h>

#include <cerrno>
#include <memory>
#include <optional>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/copy_keeping_metadata.h"
#include "platform/file_access.h"
#include "platform/posix_io.h"
#include "platform/retrying.h"

namespace korvalin {

namespace {

const std::string Source = "FileAccess";
constexpr int OpenFlags = O_CLOEXEC | O_NOCTTY | O_NONBLOCK;

[[noreturn]] void Fail(const char* what, const std::string& path, int error) {
    throw FileSystemFailure(Source, what, path, error);
}

FileStatus StatusOf(const struct stat& info) {
    return {{static_cast<std::uint64_t>(info.st_dev), static_cast<std::uint64_t>(info.st_ino)},
            static_cast<std::uint64_t>(info.st_size),
            static_cast<std::uint32_t>(info.st_mode & 07777),
            info.st_uid,
            info.st_gid,
            static_cast<std::uint64_t>(info.st_nlink),
            static_cast<std::int64_t>(info.st_mtim.tv_sec) * 1'000'000'000 + info.st_mtim.tv_nsec};
}

// What an entry that is not a regular file is, as a refusal names it.
std::string KindName(mode_t mode) {
    if (S_ISDIR(mode)) return "a folder";
    if (S_ISFIFO(mode)) return "a FIFO (named pipe)";
    if (S_ISSOCK(mode)) return "a socket";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    return "neither a file nor a folder";
}

[[noreturn]] void RefuseNotRegular(const std::string& path, mode_t mode) {
    throw Failure(errors::BadFileNameOrNumber, Source,
                  "Not a regular file: " + path + " is " + KindName(mode));
}

struct stat StatOf(int fd, const std::string& path) {
    struct stat info {};
    if (::fstat(fd, &info) != 0) Fail("Cannot look at", path, errno);
    return info;
}

// The permission bits a newly created file gets from the user's umask.
mode_t NewFileMode() {
    const mode_t mask = ::umask(0);
    ::umask(mask);
    return 0666 & ~mask;
}

// Whether the file begins with `content` (false when it cannot be read).
bool Holds(int fd, std::string_view content) {
    std::string found(content.size(), '\0');
    std::size_t done = 0;
    while (done < found.size()) {
        const ssize_t got = Retrying([&] {
            return ::pread(fd, found.data() + done, found.size() - done, static_cast<off_t>(done));
        });
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return found == content;
}

// Renames `from` to `to` in `folder` unless something has taken the name
// meanwhile. File systems that cannot refuse in the rename itself (NFS, some
// FAT drivers) are asked first.
bool RenameIfFree(int folder, const std::string& from, const std::string& to) {
    if (::renameat2(folder, from.c_str(), folder, to.c_str(), RENAME_NOREPLACE) == 0) return true;
    if (errno != EINVAL && errno != ENOSYS && errno != EOPNOTSUPP) return false;
    struct stat info {};
    if (::fstatat(folder, to.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0) {
        errno = EEXIST;
        return false;
    }
    return ::renameat(folder, from.c_str(), folder, to.c_str()) == 0;
}

// A hidden copy beside the file `name` of `folder`, new and empty; it is
// removed again unless it has taken the file's place.
class CopyBeside {
  public:
    CopyBeside(int folder, const std::string& path, std::string_view name) : folder_(folder) {
        for (int attempt = 0; attempt < 100 && !fd_; ++attempt) {
            name_ = ReplacementCopyName(name);
            fd_ = UniqueFd(Retrying([&] {
                return ::openat(folder, name_.c_str(),
                                O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
            }));
            if (!fd_ && errno != EEXIST) Fail("Cannot create a copy beside", path, errno);
        }
        if (!fd_) Fail("Cannot create a copy beside", path, EEXIST);
    }
    CopyBeside(CopyBeside&& other) noexcept
        : folder_(other.folder_),
          name_(std::exchange(other.name_, {})),
          fd_(std::move(other.fd_)) {}
    CopyBeside(const CopyBeside&) = delete;
    ~CopyBeside() {
        if (!name_.empty()) ::unlinkat(folder_, name_.c_str(), 0);
    }

    int Fd() const { return fd_.Get(); }
    const std::string& Name() const { return name_; }
    // Someone else (the rename, or whoever takes the copy over) now answers
    // for the copy's entry: the descriptor, which reads the copy.
    UniqueFd Release() {
        name_.clear();
        return std::move(fd_);
    }

  private:
    int folder_;
    std::string name_;
    UniqueFd fd_;
};

// Gives the copy the old file's owner, group and mode, or the umask's mode
// for a new file.
void TakeOverOwnerAndMode(int copy, const std::optional<FileStatus>& existing,
                          const std::string& path) {
    if (existing) {
        // Owner first: changing it may clear set-id bits that the mode then
        // restores. Only root may give a file away; others keep the group.
        if (::fchown(copy, existing->Owner, existing->Group) != 0) {
            [[maybe_unused]] const int ignored =
                ::fchown(copy, static_cast<uid_t>(-1), existing->Group);
        }
    }
    const mode_t mode = existing ? static_cast<mode_t>(existing->Mode) : NewFileMode();
    if (::fchmod(copy, mode) != 0) Fail("Cannot write", path, errno);
}

// Renames the copy `copyName` over `name`, but only while the entry still
// names the file `identity`.
void RenameOver(int folder, const std::string& copyName, const std::string& name,
                const FileIdentity& identity, const std::string& path) {
    struct stat now {};
    if (::fstatat(folder, name.c_str(), &now, AT_SYMLINK_NOFOLLOW) != 0) {
        Fail("Cannot replace", path, errno);
    }
    if (!(StatusOf(now).Identity == identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path + " was replaced by something else meanwhile.");
    }
    if (::renameat(folder, copyName.c_str(), folder, name.c_str()) != 0) {
        Fail("Cannot replace", path, errno);
    }
}

// Renames the copy over `name`, but only while the entry still names the file
// `existing` (or, for a new file, nothing).
void PutInPlace(int folder, const CopyBeside& copy, std::string_view name,
                const std::optional<FileStatus>& existing, const std::string& path) {
    const std::string entry(name);
    if (existing) {
        RenameOver(folder, copy.Name(), entry, existing->Identity, path);
    } else if (!RenameIfFree(folder, copy.Name(), entry)) {
        Fail("Cannot create", path, errno);
    }
}

// Opens `name` in `folder` as a regular file; nothing, with errno set, when
// the open fails (ELOOP for a link).
std::optional<UniqueFd> OpenEntry(int folder, const std::string& name, int access) {
    UniqueFd fd(
        Retrying([&] { return ::openat(folder, name.c_str(), access | O_NOFOLLOW | OpenFlags); }));
    if (!fd) return std::nullopt;
    return fd;
}

// Where an open descriptor leads, every link resolved, by the kernel's own
// account of it; `path` resolved by name where that account is missing.
std::string ResolvedPath(int fd, const std::string& path) {
    if (std::optional<std::string> resolved =
            ReadLinkTarget("/proc/self/fd/" + std::to_string(fd))) {
        return std::move(*resolved);
    }
    return CanonicalPath(path).value_or("");
}

}  // namespace

EntryKind KindAt(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) return EntryKind::Other;
    return S_ISREG(info.st_mode)   ? EntryKind::File
           : S_ISDIR(info.st_mode) ? EntryKind::Folder
                                   : EntryKind::Other;
}

bool ExistsAt(const std::string& path) {
    struct stat info {};
    return ::stat(path.c_str(), &info) == 0;
}

std::string FollowedPath(const std::string& path) {
    struct stat info {};
    if (::lstat(path.c_str(), &info) != 0 || !S_ISLNK(info.st_mode)) return path;
    return CanonicalPath(path).value_or(path);
}

// ---- FolderHandle

FolderHandle FolderHandle::Open(const std::string& path) {
    UniqueFd fd(Retrying([&] {
        return ::open(path.empty() ? "" : path.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    }));
    if (!fd) Fail("Cannot open the folder", path, errno);
    const FileStatus status = StatusOf(StatOf(fd.Get(), path));
    return FolderHandle(std::make_shared<const UniqueFd>(std::move(fd)), path, status.Identity);
}

FolderHandle FolderHandle::OpenSubfolder(std::string_view name) const {
    const std::string entry(name);
    UniqueFd fd(Retrying([&] {
        return ::openat(Fd(), entry.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
    }));
    const std::string path = PathOf(name);
    if (!fd) {
        if (errno == ELOOP || errno == ENOTDIR) {
            struct stat info {};
            if (::fstatat(Fd(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
                S_ISLNK(info.st_mode)) {
                throw Failure(errors::PathNotFound, Source,
                              "Not followed: the folder " + path + " is now a link.");
            }
        }
        Fail("Cannot open the folder", path, errno);
    }
    const FileStatus status = StatusOf(StatOf(fd.Get(), path));
    return FolderHandle(std::make_shared<const UniqueFd>(std::move(fd)), path, status.Identity);
}

FileHandle FolderHandle::OpenFile(std::string_view name, FileAccess access) const {
    // Pipes, sockets and devices are not even opened where they can be seen
    // first: opening a pipe lets a writer that waits for a reader go on, and
    // opening some devices does something. What was opened is looked at all
    // the same, as the entry may change in between.
    struct stat seen {};
    if (::fstatat(Fd(), std::string(name).c_str(), &seen, AT_SYMLINK_NOFOLLOW) == 0 &&
        !S_ISREG(seen.st_mode) && !S_ISLNK(seen.st_mode)) {
        RefuseNotRegular(PathOf(name), seen.st_mode);
    }
    return OpenListedFile(name, access);
}

FileHandle FolderHandle::OpenListedFile(std::string_view name, FileAccess access) const {
    const std::string entry(name);
    const std::string path = PathOf(name);
    bool writable = access != FileAccess::Read;
    std::optional<UniqueFd> fd = OpenEntry(Fd(), entry, writable ? O_RDWR : O_RDONLY);
    if (!fd && access == FileAccess::ReadWriteIfAllowed &&
        (errno == EACCES || errno == EPERM || errno == EROFS || errno == ETXTBSY ||
         errno == EISDIR)) {
        writable = false;
        fd = OpenEntry(Fd(), entry, O_RDONLY);
    }
    if (!fd) {
        if (errno == ELOOP) {
            throw Failure(errors::PermissionDenied, Source,
                          "Not followed: " + path + " is a link.");
        }
        Fail("Cannot open", path, errno);
    }
    const struct stat info = StatOf(fd->Get(), path);
    if (!S_ISREG(info.st_mode)) RefuseNotRegular(path, info.st_mode);
    return FileHandle(*this, entry, std::move(*fd), StatusOf(info), writable);
}

std::vector<FolderEntry> FolderHandle::List() const {
    // The listing reads through a descriptor of its own, as closing it
    // closes the descriptor it was given.
    UniqueFd copy(
        Retrying([&] { return ::openat(Fd(), ".", O_RDONLY | O_DIRECTORY | O_CLOEXEC); }));
    if (!copy) Fail("Cannot list the folder", path_, errno);
    const FolderStream dir(::fdopendir(copy.Get()));
    if (!dir) Fail("Cannot list the folder", path_, errno);
    static_cast<void>(copy.Release());

    std::vector<FolderEntry> entries;
    for (;;) {
        errno = 0;
        const dirent* entry = ::readdir(dir.get());
        if (entry == nullptr) {
            if (errno != 0) Fail("Cannot list the folder", path_, errno);
            return entries;
        }
        const char* name = entry->d_name;
        if (IsDotOrDotDot(name)) continue;
        unsigned char type = entry->d_type;
        if (type == DT_UNKNOWN) {
            struct stat info {};
            if (::fstatat(Fd(), name, &info, AT_SYMLINK_NOFOLLOW) != 0) continue;  // gone
            type = IFTODT(info.st_mode);
        }
        const EntryKind kind = type == DT_REG   ? EntryKind::File
                               : type == DT_DIR ? EntryKind::Folder
                               : type == DT_LNK ? EntryKind::Link
                                                : EntryKind::Other;
        entries.push_back({name, kind, name[0] == '.'});
    }
}

FolderHandle::LinkTarget FolderHandle::FollowLink(std::string_view name) const {
    const std::string entry(name);
    const UniqueFd target(
        Retrying([&] { return ::openat(Fd(), entry.c_str(), O_PATH | O_CLOEXEC); }));
    if (!target) return {};
    struct stat info {};
    if (::fstat(target.Get(), &info) != 0) return {};
    LinkTarget result;
    result.Kind = S_ISREG(info.st_mode)   ? EntryKind::File
                  : S_ISDIR(info.st_mode) ? EntryKind::Folder
                                          : EntryKind::Other;
    result.Path = ResolvedPath(target.Get(), PathOf(name));
    return result;
}

std::string FolderHandle::RealPath() const { return ResolvedPath(Fd(), path_); }

std::optional<FileStatus> FolderHandle::EntryStatus(std::string_view name) const {
    const std::string entry(name);
    struct stat info {};
    if (::fstatat(Fd(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISREG(info.st_mode)) {
        return std::nullopt;
    }
    return StatusOf(info);
}

bool FolderHandle::RemoveFile(std::string_view name) const {
    const std::string entry(name);
    struct stat info {};
    return ::fstatat(Fd(), entry.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 &&
           S_ISREG(info.st_mode) && ::unlinkat(Fd(), entry.c_str(), 0) == 0;
}

void FolderHandle::ReplaceFile(std::string_view name, std::string_view content) const {
    const std::string entry(name);
    const std::string path = PathOf(name);
    std::optional<FileStatus> existing;
    // Opening the old file for writing refuses one that may not be written,
    // as writing it in place would.
    std::optional<UniqueFd> old = OpenEntry(Fd(), entry, O_RDWR);
    if (!old && errno == EACCES) old = OpenEntry(Fd(), entry, O_WRONLY);
    if (old) {
        const struct stat info = StatOf(old->Get(), path);
        if (!S_ISREG(info.st_mode)) {
            throw Failure(errors::PermissionDenied, Source, path + " is not a regular file.");
        }
        // Nothing to write: no copy, no flush, and the file keeps its time.
        if (static_cast<std::uint64_t>(info.st_size) == content.size() &&
            Holds(old->Get(), content)) {
            return;
        }
        existing = StatusOf(info);
    } else if (errno == ELOOP) {
        throw Failure(errors::PermissionDenied, Source,
                      "Not written: " + path + " is a link; it is left as it is.");
    } else if (errno != ENOENT) {
        Fail("Cannot write", path, errno);
    }
    CopyBeside copy(Fd(), path, name);
    if (!WriteAll(copy.Fd(), content)) Fail("Cannot write", path, errno);
    TakeOverOwnerAndMode(copy.Fd(), existing, path);
    if (::fsync(copy.Fd()) != 0) Fail("Cannot write", path, errno);
    PutInPlace(Fd(), copy, name, existing, path);
    // Makes the rename itself durable; the content is safe on disk either way.
    ::fsync(Fd());
    if (copy.Release().Close() != 0) Fail("Cannot write", path, errno);
}

FileStatus FolderHandle::Status() const { return StatusOf(StatOf(Fd(), path_)); }

void FolderHandle::Sync() const {
    if (::fsync(Fd()) != 0) Fail("Cannot write", path_, errno);
}

// ---- FileHandle

void FileHandle::RefuseFolderPath(const std::string& path) { Fail("Cannot open", path, EISDIR); }

std::uint64_t FileHandle::CurrentSize() const {
    return static_cast<std::uint64_t>(StatOf(fd_.Get(), path_).st_size);
}

std::size_t FileHandle::ReadAt(std::uint64_t offset, char* into, std::size_t size) const {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t got = Retrying([&] {
            return ::pread(fd_.Get(), into + done, size - done, static_cast<off_t>(offset + done));
        });
        if (got < 0) Fail("Cannot read", path_, errno);
        if (got == 0) break;
        done += static_cast<std::size_t>(got);
    }
    return done;
}

void FileHandle::WriteAt(std::uint64_t offset, std::string_view bytes) const {
    if (!WriteAllAt(fd_.Get(), offset, bytes)) Fail("Cannot write", path_, errno);
}

void FileHandle::Truncate(std::uint64_t size) const {
    if (Retrying([&] { return ::ftruncate(fd_.Get(), static_cast<off_t>(size)); }) != 0) {
        Fail("Cannot shorten", path_, errno);
    }
}

bool FileHandle::Reserve(std::uint64_t offset, std::uint64_t size) const {
    if (Retrying([&] {
            return ::fallocate(fd_.Get(), FALLOC_FL_KEEP_SIZE, static_cast<off_t>(offset),
                               static_cast<off_t>(size));
        }) == 0) {
        return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return false;
    Fail("Cannot make room in", path_, errno);
}

void FileHandle::MakeWritable() {
    if ((status_.Mode & S_IWUSR) != 0) return;  // writable already: nothing to change
    if (::fchmod(fd_.Get(), static_cast<mode_t>(status_.Mode | S_IWUSR)) != 0) {
        Fail("Cannot make writable", path_, errno);
    }
    status_.Mode |= S_IWUSR;
    if (writable_) return;
    std::optional<UniqueFd> reopened = OpenEntry(folder_.Fd(), name_, O_RDWR);
    if (!reopened) return;  // still not ours to write: the writer will say so
    if (!(StatusOf(StatOf(reopened->Get(), path_)).Identity == status_.Identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path_ + " was replaced by something else meanwhile.");
    }
    fd_ = std::move(*reopened);
    writable_ = true;
}

void FileHandle::SetMode(std::uint32_t mode) {
    if (::fchmod(fd_.Get(), static_cast<mode_t>(mode & 07777)) != 0) {
        Fail("Cannot change the mode of", path_, errno);
    }
    status_.Mode = mode & 07777;
}

void FileHandle::SetModifiedTime(std::int64_t modifiedNs) const {
    constexpr std::int64_t Second = 1'000'000'000;
    const timespec times[2] = {
        {0, UTIME_OMIT},
        {static_cast<time_t>(modifiedNs / Second), static_cast<long>(modifiedNs % Second)}};
    if (::futimens(fd_.Get(), times) != 0) Fail("Cannot set the time of", path_, errno);
}

std::uint64_t FileHandle::BlockSize() const { return FileSystemBlockSize(fd_.Get()); }

bool FileHandle::FileSystemInsertsAtStart() const {
    struct statfs info {};
    if (::fstatfs(fd_.Get(), &info) != 0) return false;
    return info.f_type == EXT4_SUPER_MAGIC || info.f_type == XFS_SUPER_MAGIC;
}

bool FileHandle::InsertAtStart(std::uint64_t length) const {
    if (Retrying([&] {
            return ::fallocate(fd_.Get(), FALLOC_FL_INSERT_RANGE, 0, static_cast<off_t>(length));
        }) == 0) {
        return true;
    }
    // Not for this file system, or not for this file (an ext4 file without
    // extents, a length the file system's blocks do not divide).
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return false;
    Fail("Cannot make room in", path_, errno);
}

bool FileHandle::RemoveFromStart(std::uint64_t length) const {
    if (Retrying([&] {
            return ::fallocate(fd_.Get(), FALLOC_FL_COLLAPSE_RANGE, 0, static_cast<off_t>(length));
        }) == 0) {
        return true;
    }
    if (errno == EOPNOTSUPP || errno == ENOSYS || errno == EINVAL) return false;
    Fail("Cannot shorten", path_, errno);
}

void FileHandle::Sync() const {
    if (Retrying([&] { return ::fsync(fd_.Get()); }) != 0) Fail("Cannot write", path_, errno);
}

void FileHandle::SyncFileSystem() const {
    if (::syncfs(fd_.Get()) != 0) Fail("Cannot write", path_, errno);
}

StartReplacement FileHandle::PrepareStartReplacement(std::string_view head,
                                                     std::uint64_t keepFrom) const {
    const FileStatus before = StatusOf(StatOf(fd_.Get(), path_));
    if (before.Links > 1) {
        throw Failure(errors::PermissionDenied, Source,
                      "Not written: " + path_ + " has " + std::to_string(before.Links) +
                          " names (hard links). This file system cannot make room for the tag "
                          "inside the file, and a copy would leave the other names with the "
                          "old tag.");
    }
    CopyBeside copy(folder_.Fd(), path_, name_);
    if (!WriteAll(copy.Fd(), head) || !CopyFileTail(fd_.Get(), keepFrom, copy.Fd(), head.size())) {
        Fail("Cannot write", path_, errno);
    }
    TakeOverOwnerAndMode(copy.Fd(), before, path_);
    if (!CopyExtendedAttributes(fd_.Get(), copy.Fd())) {
        Fail("Cannot carry the extended attributes (ACLs included) over to a copy of", path_,
             errno);
    }
    // Closing is where some file systems (NFS) report what they could not write.
    std::string copyName = copy.Name();
    if (copy.Release().Close() != 0) {
        const int error = errno;
        ::unlinkat(folder_.Fd(), copyName.c_str(), 0);
        Fail("Cannot write", path_, error);
    }
    return StartReplacement(folder_, name_, std::move(copyName), before);
}

void FileHandle::Close() {
    if (fd_.Close() != 0) Fail("Cannot write", path_, errno);
}

// ---- StartReplacement

StartReplacement::~StartReplacement() {
    if (!copyName_.empty()) ::unlinkat(folder_.Fd(), copyName_.c_str(), 0);
}

void StartReplacement::Place(FileHandle& file) {
    const std::string& path = file.Path();
    const FileStatus now = StatusOf(StatOf(file.fd_.Get(), path));
    if (now.Size != source_.Size || now.ModifiedNs != source_.ModifiedNs) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path +
                          " was written by another program while the tag was being added.");
    }
    RenameOver(folder_.Fd(), copyName_, name_, source_.Identity, path);
    copyName_.clear();
}

}  // namespace korvalin
