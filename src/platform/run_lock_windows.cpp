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
// locked in the same file, at a byte its real path picks: not in the log
// itself, since trimming the log replaces it, and Windows replaces no file
// that a handle holds open. The system ends these locks with the handle, and
// so with the process however it ends. Windows does not tell who holds a byte-range lock, so a
// refusal names the path where the locks met, not the process.
namespace korvalin {

namespace {

constexpr const char* Source = "RunLocks";
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// The folders' bytes lie in [0, 2^61), the logs' in [2^61, 2^62): below
// 2^62, which every file system and Wine's server take as a lock offset.
constexpr std::uint64_t LockRange = std::uint64_t{1} << 61;
constexpr std::uint64_t LogLocksStart = LockRange;

enum class LockResult { Taken, Held, Unsupported };

// Spreads what names a folder or a log over the range of its lock bytes.
struct Fnv1a {
    std::uint64_t Value = 0xcbf29ce484222325;
    void Add(std::uint32_t part) {
        for (int i = 0; i < 4; ++i) {
            Value ^= (part >> (8 * i)) & 0xff;
            Value *= 0x100000001b3;
        }
    }
};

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
    Fnv1a hash;
    for (const DWORD part : {information.dwVolumeSerialNumber, information.nFileIndexHigh,
                             information.nFileIndexLow}) {
        hash.Add(part);
    }
    return hash.Value % LockRange;
}

// Where the file or folder open at `entry` really is, every link resolved, in
// the ordinary form ("C:\Music", "\\server\share\Music"); empty when unknown.
std::wstring RealPath(HANDLE entry) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length = ::GetFinalPathNameByHandleW(
            entry, path.data(), static_cast<DWORD>(path.size()), VOLUME_NAME_DOS);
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
UniqueHandle OpenLocks() {
    std::wstring folder(MAX_PATH + 1, L'\0');
    const DWORD length = ::GetTempPathW(static_cast<DWORD>(folder.size()), folder.data());
    if (length == 0 || length > folder.size()) return {};
    folder.resize(length);
    const std::wstring path = ApiPath(Utf8(folder) + "korvalin-runs.lock");
    return UniqueHandle(::CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll, nullptr,
                                      OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
}

// The byte that stands for the log open at `log`: its real path in upper
// case, as the file system compares names, so that every spelling of it and
// every link to it meets, and a log that trimming replaced is still the same
// log. Nothing when the path cannot be had.
std::optional<std::uint64_t> LogByte(HANDLE log) {
    std::wstring path = RealPath(log);
    if (path.empty()) return std::nullopt;
    const int length = ::LCMapStringEx(LOCALE_NAME_INVARIANT, LCMAP_UPPERCASE, path.data(),
                                       static_cast<int>(path.size()), path.data(),
                                       static_cast<int>(path.size()), nullptr, nullptr, 0);
    if (length != static_cast<int>(path.size())) return std::nullopt;
    Fnv1a hash;
    for (const wchar_t unit : path) hash.Add(unit);
    return LogLocksStart + hash.Value % LockRange;
}

// Locks the log exclusively (creating it when missing), at its byte in
// `locks` when that is open; otherwise in the log itself beyond anything a
// log holds, which keeps runs apart as well but leaves the log open, so that
// it cannot be trimmed meanwhile. Returns the log's handle in that case, an
// empty one otherwise; raises a Failure as RunLocks does.
UniqueHandle LockLog(const std::string& logPath, const UniqueHandle& locks) {
    UniqueHandle log = OpenLogForAppending(logPath, Source);
    const std::optional<std::uint64_t> byte = locks ? LogByte(log.Get()) : std::nullopt;
    const LockResult result =
        byte ? LockByte(locks.Get(), *byte, true) : LockByte(log.Get(), LogLocksStart, true);
    if (result == LockResult::Held) RefuseHeld("writing the log", logPath);
    if (byte) log.Close();
    return log;
}

}  // namespace

struct RunLocks::Held {
    // The handles the locks belong to: each RunLocks has its own, so that it
    // meets another's locks in the same process too.
    std::vector<UniqueHandle> handles;

    void Keep(UniqueHandle handle) {
        if (handle) handles.push_back(std::move(handle));
    }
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

    UniqueHandle locks = OpenLocks();
    if (locks) {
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
    }
    held_->Keep(LockLog(logPath, locks));
    held_->Keep(std::move(locks));
}

RunLocks::RunLocks() : held_(std::make_unique<Held>()) {}

RunLocks RunLocks::ForLog(const std::string& logPath) {
    RunLocks locks;
    UniqueHandle file = OpenLocks();
    locks.held_->Keep(LockLog(logPath, file));
    locks.held_->Keep(std::move(file));
    return locks;
}

RunLocks::~RunLocks() = default;
RunLocks::RunLocks(RunLocks&& other) noexcept = default;
RunLocks& RunLocks::operator=(RunLocks&& other) noexcept = default;

}  // namespace korvalin
