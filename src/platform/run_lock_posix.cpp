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
        const std::string target = ReadLinkTarget(link).value_or("");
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

// Opens the log and locks it exclusively; raises a Failure as RunLocks does.
UniqueFd LockLog(const std::string& logPath) {
    // Opened as the log opens it.
    UniqueFd log = OpenLogForAppending(logPath, Source);
    if (Flock(log.Get(), LOCK_EX) == EWOULDBLOCK) {
        struct stat logStatus {};
        ::fstat(log.Get(), &logStatus);
        RefuseHeld("writing the log", FindHolder(logPath, logStatus, {}));
    }
    return log;
}

}  // namespace

struct RunLocks::Held {
    std::vector<UniqueFd> descriptors;
};

RunLocks::RunLocks(const std::string& startFolder, const std::string& logPath)
    : held_(std::make_unique<Held>()) {
    std::vector<UniqueFd>& descriptors = held_->descriptors;

    // Links are followed: the folder the user named is the one worked on.
    UniqueFd start(OpenFd(startFolder, O_RDONLY | O_DIRECTORY));
    if (!start) throw FileSystemFailure(Source, "Cannot open", startFolder, errno);
    struct stat startStatus {};
    if (::fstat(start.Get(), &startStatus) != 0) {
        throw FileSystemFailure(Source, "Cannot open", startFolder, errno);
    }
    const std::string realFolder = RealPath(startFolder);
    // Any other error means the file system keeps no such locks (NFS refuses
    // an exclusive flock on a descriptor opened for reading); the run goes on
    // unguarded rather than not at all.
    if (Flock(start.Get(), LOCK_EX) == EWOULDBLOCK) {
        RefuseHeld("working on", FindHolder(startFolder, startStatus, realFolder));
    }
    descriptors.push_back(std::move(start));

    for (const std::string& folder : FoldersAbove(realFolder)) {
        UniqueFd above(OpenFd(folder, O_RDONLY | O_DIRECTORY));
        if (!above) continue;
        struct stat status {};
        if (::fstat(above.Get(), &status) != 0) continue;
        // A folder mounted below itself would otherwise conflict with our own lock.
        if (status.st_dev == startStatus.st_dev && status.st_ino == startStatus.st_ino) continue;
        if (Flock(above.Get(), LOCK_SH) == EWOULDBLOCK) {
            RefuseHeld("working on", FindHolder(folder, status, {}));
        }
        descriptors.push_back(std::move(above));
    }

    descriptors.push_back(LockLog(logPath));
}

RunLocks::RunLocks() : held_(std::make_unique<Held>()) {}

RunLocks RunLocks::ForLog(const std::string& logPath) {
    RunLocks locks;
    locks.held_->descriptors.push_back(LockLog(logPath));
    return locks;
}

RunLocks::~RunLocks() = default;
RunLocks::RunLocks(RunLocks&& other) noexcept = default;
RunLocks& RunLocks::operator=(RunLocks&& other) noexcept = default;

}  // namespace korvalin
