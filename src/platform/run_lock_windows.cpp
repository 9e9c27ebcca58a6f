#include <windows.h>

#include <optional>
#include <string>
#include <vector>

#include "base/error.h"
#include "platform/run_lock.h"
#include "platform/unique_handle.h"
#include "platform/whole_file_io.h"
#include "platform/win32.h"

// Windows has no lock on a folder, and a byte-range lock (LockFileEx) on a
// file also keeps every other handle from reading and writing the bytes it
// covers. So the folders are locked in one file of the user's temporary
// folder, at a byte of their own: the one their identity (volume serial
// number and file index) picks. A run locks the byte of its start folder
// exclusively and those of the folders above shared; two runs meet where
// their bytes do, whatever path or link led each to its folders. The log is
// locked in the log itself, at a byte far beyond anything a log holds. The
// system ends these locks with the handle, and so with the process however
// it ends. Windows does not tell who holds a byte-range lock, so a refusal
// names the path where the locks met, not the process.
namespace korvalin {

namespace {

constexpr const char* Source = "RunLocks";
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The byte of the log's lock, and the range the folders' bytes lie in: below
// 2^62, which every file system and Wine's server take as a lock offset.
constexpr std::uint64_t LogLockOffset = std::uint64_t{1} << 61;
constexpr std::uint64_t FolderLockRange = std::uint64_t{1} << 61;

enum class LockResult { Taken, Held, Unsupported };

LockResult LockByte(HANDLE file, std::uint64_t offset, bool exclusive) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    const DWORD flags = LOCKFILE_FAIL_IMMEDIATELY | (exclusive ? LOCKFILE_EXCLUSIVE_LOCK : 0);
    if (::LockFileEx(file, flags, 0, 1, 0, &at)) return LockResult::Taken;
    const DWORD error = ::GetLastError();
    return error == ERROR_LOCK_VIOLATION || error == ERROR_IO_PENDING ? LockResult::Held
                                                                      : LockResult::Unsupported;
}

[[noreturn]] void RefuseHeld(const std::string& what, const std::string& path) {
    throw Failure(errors::CannotPerformOperation, Source,
                  "Another run is " + what + " " + path + "; nothing was touched.");
}

// The folder at `path`, links and junctions followed, opened to be looked at
// only: it stays free for every other use.
UniqueHandle OpenFolder(const std::string& path) {
    return UniqueHandle(::CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                      nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
}

// The byte that stands for the folder open at `folder`: FNV-1a over its
// identity, inside the folders' range. Nothing when it cannot be looked at.
std::optional<std::uint64_t> FolderByte(HANDLE folder, bool& isFolder) {
    BY_HANDLE_FILE_INFORMATION information{};
    if (!::GetFileInformationByHandle(folder, &information)) return std::nullopt;
    isFolder = (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0;
    std::uint64_t hash = 0xcbf29ce484222325;
    for (const DWORD part : {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                             information.nFileIndexLow}) {
        for (int i = 0; i < 4; ++i) {
            hash ^= (part >> (8 * i)) & 0xff;
            hash *= 0x100000001b3;
        }
    }
    return hash % FolderLockRange;
}

// Where the folder open at `folder` really is, every link resolved, in the
// ordinary form ("C:\Music", "\\server\share\Music"); empty when unknown.
std::wstring RealPath(HANDLE folder) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            folder, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
        if (length == 0) return {};
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length + 1);
    }
    if (path.starts_with(LR"(\\?\UNC\)")) return LR"(\\)" + path.substr(8);
    if (path.starts_with(LR"(\\?\)")) return path.substr(4);
    return path;
}

// The folders above `realFolder`, from the nearest up to its root ("C:\",
// "\\server\share\").
std::vector<std::wstring> FoldersAbove(const std::wstring& realFolder) {
    std::size_t root = 3;  // "C:\"
    if (realFolder.starts_with(LR"(\\)")) {
        const std::size_t server = realFolder.find(L'\\', 2);
        const std::size_t share =
            server == std::wstring::npos ? server : realFolder.find(L'\\', server + 1);
        root = share == std::wstring::npos ? realFolder.size() : share + 1;
    }
    std::vector<std::wstring> folders;
    std::wstring folder = realFolder;
    while (folder.size() > root) {
        const std::size_t separator = folder.rfind(L'\\');
        if (separator == std::wstring::npos || separator + 1 < root) break;
        folder.resize(separator + 1 <= root ? root : separator);
        folders.push_back(folder);
    }
    return folders;
}

// The file the folders are locked in, shared by every run of the user; an
// empty handle when it cannot be had, and then the folders go unlocked, as
// on a file system that keeps no locks.
UniqueHandle OpenFolderLocks() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size()) return {};
    folder.resize(length);
    const std::wstring path = ApiPath(Utf8(folder) + "korvalin-runs.lock");
    return UniqueHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// Opens the log and locks it exclusively; raises a Failure as RunLocks does.
UniqueHandle LockLog(const std::string& logPath) {
    UniqueHandle log = OpenLogForAppending(logPath, Source);
    if (LockByte(log.Get(), LogLockOffset, true) == LockResult::Held) {
        RefuseHeld("writing the log", logPath);
    }
    return log;
}

}  // namespace

struct RunLocks::Held {
    // The folders' locks belong to this handle of the file, the log's to the
    // log's handle: each RunLocks has its own, so that it meets another's
    // locks in the same process too.
    std::vector<UniqueHandle> handles;
};

RunLocks::RunLocks(const std::string& startFolder, const std::string& logPath)
    : held_(std::make_unique<Held>()) {
    // Links are followed: the folder the user named is the one worked on.
    const UniqueHandle start = OpenFolder(startFolder);
    if (!start) throw WindowsFailure(Source, "Cannot open", startFolder, ::GetLastError());
    bool isFolder = false;
    const std::optional<std::uint64_t> startByte = FolderByte(start.Get(), isFolder);
    if (!startByte) throw WindowsFailure(Source, "Cannot open", startFolder, ::GetLastError());
    if (!isFolder) throw WindowsFailure(Source, "Cannot open", startFolder, ERROR_DIRECTORY);

    if (UniqueHandle locks = OpenFolderLocks()) {
        if (LockByte(locks.Get(), *startByte, true) == LockResult::Held) {
            RefuseHeld("working on", startFolder);
        }
        for (const std::wstring& folder : FoldersAbove(RealPath(start.Get()))) {
            const UniqueHandle above = OpenFolder(Utf8(folder));
            bool aboveIsFolder = false;
            const std::optional<std::uint64_t> byte =
                above ? FolderByte(above.Get(), aboveIsFolder) : std::nullopt;
            // One that cannot be opened or looked at is passed over.
            if (!byte || *byte == *startByte) continue;
            if (LockByte(locks.Get(), *byte, false) == LockResult::Held) {
                RefuseHeld("working on", Utf8(folder));
            }
        }
        held_->handles.push_back(std::move(locks));
    }

    held_->handles.push_back(LockLog(logPath));
}

RunLocks::RunLocks() : held_(std::make_unique<Held>()) {}

RunLocks RunLocks::ForLog(const std::string& logPath) {
    RunLocks locks;
    locks.held_->handles.push_back(LockLog(logPath));
    return locks;
}

RunLocks::~RunLocks() = default;
RunLocks::RunLocks(RunLocks&& other) noexcept = default;
RunLocks& RunLocks::operator=(RunLocks&& other) noexcept = default;

}  // namespace korvalin
