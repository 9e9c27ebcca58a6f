#include <dirent.h>
#include <fcntl.h>
#include <stdlib.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/types.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <fstream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/app_files.h"
#include "platform/posix_io.h"
#include "platform/retrying.h"
#include "platform/run_lock.h"
#include "platform/unique_fd.h"
#include "platform/whole_file_io.h"

namespace korvalin {

namespace {

constexpr const char* Source = "RunLocks";

// flock(2) without waiting: 0, or why not (EWOULDBLOCK when another open of
// the file, such as another run's, holds a conflicting lock).
int Flock(int fd, int operation) {
    return Retrying([&] { return ::flock(fd, operation | LOCK_NB); }) == 0 ? 0 : errno;
}

// One lock as /proc/locks lists it. Only flock locks matter: they are the
// only kind that conflicts with ours.
struct FlockEntry {
    pid_t pid = 0;
    bool exclusive = false;
    unsigned int major = 0;
    unsigned int minor = 0;
    ino_t inode = 0;
};

bool SameFile(const FlockEntry& entry, const struct stat& status) {
    return entry.inode == status.st_ino && entry.major == major(status.st_dev) &&
           entry.minor == minor(status.st_dev);
}

// The flock locks held right now, e.g.
// "1: FLOCK  ADVISORY  WRITE 1234 fe:00:10952927 0 EOF" (the device in hex).
// Waiters ("1: -> FLOCK ...") hold nothing and are left out; so is a lock
// whose holder is not visible from here (pid 0).
std::vector<FlockEntry> HeldFlocks() {
    std::vector<FlockEntry> entries;
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string id, kind, mode, access, device;
        long pid = 0;
        if (!(fields >> id >> kind >> mode >> access >> pid >> device)) continue;
        if (kind != "FLOCK" || pid <= 0 || (access != "WRITE" && access != "READ")) continue;
        unsigned int major = 0, minor = 0;
        unsigned long long inode = 0;
        if (std::sscanf(device.c_str(), "%x:%x:%llu", &major, &minor, &inode) != 3) continue;
        entries.push_back(
            {static_cast<pid_t>(pid), access == "WRITE", major, minor, static_cast<ino_t>(inode)});
    }
    return entries;
}

std::string ProcessName(pid_t pid) {
    std::ifstream comm("/proc/" + std::to_string(pid) + "/comm");
    std::string name;
    std::getline(comm, name);
    return name;
}

// The folder below `realFolder` that process `pid` holds exclusively, found
// among its open descriptors; empty when none can be seen (another user's
// process, or it has ended meanwhile).
std::string FolderHeldBelow(pid_t pid, const std::string& realFolder,
                            const std::vector<FlockEntry>& locks) {
    const std::string fdFolder = "/proc/" + std::to_string(pid) + "/fd";
    const FolderStream listing(::opendir(fdFolder.c_str()));
    if (!listing) return {};
    const std::string prefix = realFolder == "/" ? realFolder : realFolder + "/";
    while (const dirent* entry = ::readdir(listing.get())) {
        if (IsDotOrDotDot(entry->d_name)) continue;
        const std::string link = fdFolder + "/" + entry->d_name;
        struct stat status {};
        if (::stat(link.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) continue;
        const bool locked = std::any_of(locks.begin(), locks.end(), [&](const FlockEntry& lock) {
            return lock.pid == pid && lock.exclusive && SameFile(lock, status);
        });
        if (!locked) continue;
        std::string target = ReadLinkTarget(link).value_or("");
        if (target.size() > prefix.size() && target.compare(0, prefix.size(), prefix) == 0) {
            return target;
        }
    }
    return {};
}

// What a refusal names: the path that is locked and, when known, the
// process holding it.
struct Holder {
    std::string path;
    std::string process;  // "korvalin, process 1234", or empty
};

std::string DescribeProcess(pid_t pid) {
    const std::string name = ProcessName(pid);
    if (name.empty()) return {};  // ended meanwhile, or never visible from here
    return name + ", process " + std::to_string(pid);
}

// Who holds a conflicting lock on the file `status` describes (`path`). A
// shared lock on the start folder comes from a run over a folder below it;
// that folder is named then, being the one the other run works on.
Holder FindHolder(const std::string& path, const struct stat& status,
                  const std::string& realFolder) {
    const std::vector<FlockEntry> locks = HeldFlocks();
    std::optional<pid_t> sharedHolder;
    for (const FlockEntry& lock : locks) {
        if (!SameFile(lock, status)) continue;
        if (lock.exclusive) return {path, DescribeProcess(lock.pid)};
        if (!sharedHolder) sharedHolder = lock.pid;
        if (realFolder.empty()) continue;
        const std::string below = FolderHeldBelow(lock.pid, realFolder, locks);
        if (!below.empty()) return {below, DescribeProcess(lock.pid)};
    }
    if (sharedHolder) return {path, DescribeProcess(*sharedHolder)};
    return {path, {}};
}

[[noreturn]] void RefuseHeld(const std::string& what, const Holder& holder) {
    std::string message = "Another run is " + what + " " + holder.path;
    if (!holder.process.empty()) message += " (" + holder.process + ")";
    throw Failure(errors::CannotPerformOperation, Source, message + "; nothing was touched.");
}

// Folders above `realFolder` from the nearest up to "/".
std::vector<std::string> FoldersAbove(const std::string& realFolder) {
    std::vector<std::string> folders;
    std::string folder = realFolder;
    while (folder.size() > 1) {
        const std::size_t slash = folder.rfind('/');
        folder.resize(slash == 0 ? 1 : slash);
        folders.push_back(folder);
    }
    return folders;
}

std::string RealPath(const std::string& path) {
    std::optional<std::string> resolved = CanonicalPath(path);
    if (!resolved) throw FileSystemFailure(Source, "Cannot resolve", path, errno);
    return std::move(*resolved);
}

// The user's lock folder, made when missing; an empty descriptor when it
// cannot be had (no home folder to make it in), and then the locks in it are
// passed over, as on a file system that keeps no locks. One that is there but
// could hold files of someone else is refused: whoever may make files there
// could hold the locks of every run.
UniqueFd OpenLockFolder() {
    const std::string path = LockFolderPath();
    MakePrivateFolder(path);
    UniqueFd folder(OpenFd(path, O_RDONLY | O_DIRECTORY | O_NOFOLLOW));
    struct stat status {};
    const bool opened = folder && ::fstat(folder.Get(), &status) == 0;
    if ((opened && !IsUsersAlone(status.st_uid, status.st_mode)) ||
        (!opened && (errno == ELOOP || errno == ENOTDIR))) {
        throw Failure(errors::PermissionDenied, Source,
                      "Not used: the lock folder " + path +
                          " belongs to someone else or others may write in it.");
    }
    return opened ? std::move(folder) : UniqueFd();
}

// The name of the lock file that stands for the file or folder `status`
// describes: its identity, which every path and link to it shares.
std::string LockName(const char* kind, const struct stat& status) {
    return std::string(kind) + "-" + std::to_string(status.st_dev) + "-" +
           std::to_string(status.st_ino);
}

// Takes the lock `name` of the lock folder (LOCK_EX or LOCK_SH) for `path`,
// the lock file made when missing and never written. An empty descriptor when
// it cannot be taken for want of a lock folder or of locks on its file
// system; a refusal naming `path` (or the folder below `realFolder` that the
// holder works on) when another run holds it.
UniqueFd TakeLock(const UniqueFd& lockFolder, const std::string& name, int operation,
                  const std::string& what, const std::string& path, const std::string& realFolder) {
    if (!lockFolder) return {};
    UniqueFd lock(Retrying([&] {
        return ::openat(lockFolder.Get(), name.c_str(),
                        O_RDWR | O_CREAT | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC, 0600);
    }));
    struct stat status {};
    if (!lock || ::fstat(lock.Get(), &status) != 0 || !S_ISREG(status.st_mode)) return {};
    const int error = Flock(lock.Get(), operation);
    if (error == EWOULDBLOCK) RefuseHeld(what, FindHolder(path, status, realFolder));
    return error == 0 ? std::move(lock) : UniqueFd();
}

// Opens the log as the log opens it (made when missing) and locks it
// exclusively; raises a Failure as RunLocks does.
UniqueFd LockLog(const std::string& logPath, const UniqueFd& lockFolder) {
    const UniqueFd log = OpenLogForAppending(logPath, Source);
    struct stat status {};
    if (::fstat(log.Get(), &status) != 0)
        throw FileSystemFailure(Source, "Cannot open", logPath, errno);
    return TakeLock(lockFolder, LockName("log", status), LOCK_EX, "writing the log", logPath, {});
}

}  // namespace

struct RunLocks::Held {
    std::vector<UniqueFd> descriptors;

    void Keep(UniqueFd descriptor) {
        if (descriptor) descriptors.push_back(std::move(descriptor));
    }
};

RunLocks::RunLocks(const std::string& startFolder, const std::string& logPath)
    : held_(std::make_unique<Held>()) {
    // Links are followed: the folder the user named is the one worked on.
    UniqueFd start(OpenFd(startFolder, O_RDONLY | O_DIRECTORY));
    if (!start) throw FileSystemFailure(Source, "Cannot open", startFolder, errno);
    struct stat startStatus {};
    if (::fstat(start.Get(), &startStatus) != 0) {
        throw FileSystemFailure(Source, "Cannot open", startFolder, errno);
    }
    const std::string realFolder = RealPath(startFolder);
    // A log that is not to be written is refused before the lock folder is made.
    CheckLogFolder(logPath, Source);
    const UniqueFd lockFolder = OpenLockFolder();
    held_->Keep(TakeLock(lockFolder, LockName("folder", startStatus), LOCK_EX, "working on",
                         startFolder, realFolder));

    // The start folder itself is locked too, where another user's run over
    // it meets this one. Any error but EWOULDBLOCK means the file system keeps
    // no such locks (NFS refuses an exclusive flock on a descriptor opened
    // for reading); the run goes on unguarded rather than not at all.
    if (Flock(start.Get(), LOCK_EX) == EWOULDBLOCK) {
        RefuseHeld("working on", FindHolder(startFolder, startStatus, realFolder));
    }
    held_->Keep(std::move(start));

    for (const std::string& folder : FoldersAbove(realFolder)) {
        // Looked at, not opened: a folder above that the user may pass
        // through but not read has its lock all the same.
        struct stat status {};
        if (::stat(folder.c_str(), &status) != 0) continue;
        // A folder mounted below itself would otherwise conflict with our own lock.
        if (status.st_dev == startStatus.st_dev && status.st_ino == startStatus.st_ino) continue;
        held_->Keep(
            TakeLock(lockFolder, LockName("folder", status), LOCK_SH, "working on", folder, {}));
    }

    held_->Keep(LockLog(logPath, lockFolder));
}

RunLocks::RunLocks() : held_(std::make_unique<Held>()) {}

RunLocks RunLocks::ForLog(const std::string& logPath) {
    RunLocks locks;
    CheckLogFolder(logPath, Source);
    locks.held_->Keep(LockLog(logPath, OpenLockFolder()));
    return locks;
}

RunLocks::~RunLocks() = default;
RunLocks::RunLocks(RunLocks&& other) noexcept = default;
RunLocks& RunLocks::operator=(RunLocks&& other) noexcept = default;

}  // namespace korvalin
