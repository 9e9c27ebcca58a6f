#include <windows.h>
// After windows.h, which it needs: the native calls that open a name relative
// to an open folder.
#include <winternl.h>

#include <cstddef>
#include <cstring>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/copy_keeping_metadata.h"
#include "platform/file_access.h"
#include "platform/win32.h"

// Not declared by every winternl.h.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK,
                                               PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                               PUNICODE_STRING, BOOLEAN);

// The Windows side of the file access. A folder is held as an open directory
// handle, shared for reading and writing but not for deleting, so that it can
// be neither renamed nor removed while it is held; everything below it is
// opened relative to that handle by NtCreateFile, one name at a time, with
// FILE_OPEN_REPARSE_POINT, so that a symbolic link or a junction is opened
// itself and refused instead of being followed. Renames and removals go
// through the handles too, never through a path looked up again.
namespace korvalin {

namespace {

const std::string Source = "FileAccess";

// The NTSTATUS values this file tells apart.
constexpr NTSTATUS StatusObjectNameNotFound = static_cast<NTSTATUS>(0xC0000034);
constexpr NTSTATUS StatusObjectNameCollision = static_cast<NTSTATUS>(0xC0000035);
constexpr NTSTATUS StatusAccessDenied = static_cast<NTSTATUS>(0xC0000022);
constexpr NTSTATUS StatusSharingViolation = static_cast<NTSTATUS>(0xC0000043);
constexpr NTSTATUS StatusMediaWriteProtected = static_cast<NTSTATUS>(0xC00000A2);
constexpr NTSTATUS StatusFileIsADirectory = static_cast<NTSTATUS>(0xC00000BA);
constexpr NTSTATUS StatusNotADirectory = static_cast<NTSTATUS>(0xC0000103);
constexpr NTSTATUS StatusInvalidParameter = static_cast<NTSTATUS>(0xC000000D);
constexpr NTSTATUS StatusInvalidInfoClass = static_cast<NTSTATUS>(0xC0000003);
constexpr NTSTATUS StatusNotImplemented = static_cast<NTSTATUS>(0xC0000002);
constexpr NTSTATUS StatusNotSupported = static_cast<NTSTATUS>(0xC00000BB);
constexpr NTSTATUS StatusObjectNameInvalid = static_cast<NTSTATUS>(0xC0000033);

// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t EpochIn100Ns = 116444736000000000;

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A held folder may be read and written by others, but not renamed or
// removed: the path it was reached by stays true while it is held.
constexpr DWORD FolderShare = FILE_SHARE_READ | FILE_SHARE_WRITE;
constexpr ACCESS_MASK FolderAccess =
    FILE_LIST_DIRECTORY | FILE_TRAVERSE | FILE_READ_ATTRIBUTES | SYNCHRONIZE;

[[noreturn]] void Fail(const char* what, const std::string& path, DWORD error) {
    throw WindowsFailure(Source, what, path, error);
}

[[noreturn]] void FailStatus(const char* what, const std::string& path, NTSTATUS status) {
    Fail(what, path, ::RtlNtStatusToDosError(status));
}

// Symbolic links, junctions and the links of the Linux subsystem lead
// elsewhere: links. So does a reparse point whose tag is not told (no tag is
// zero; Wine shows a link to a folder so). Other reparse points (cloud
// placeholders, deduplicated files) are the file or folder they show.
bool IsLinkTag(DWORD tag) {
    constexpr DWORD LinuxSubsystemLink = 0xA000001D;
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT ||
           tag == LinuxSubsystemLink || tag == 0;
}

// A name of a folder's own entry: no separator, no stream, no dots alone. The
// native calls would take "a\b" as a path and "a:b" as a stream of "a".
bool IsPlainName(std::wstring_view name) {
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

struct Opened {
    UniqueHandle Handle;
    NTSTATUS Status = 0;
};

// Opens the entry `name` of the open folder `folder` (or, with an empty name,
// the folder itself) without looking anything up by path.
Opened OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, ULONG attributes = 0) {
    Opened opened;
    if (!name.empty() && !IsPlainName(name)) {
        opened.Status = StatusObjectNameInvalid;
        return opened;
    }
    UNICODE_STRING unicodeName{};
    unicodeName.Buffer = const_cast<wchar_t*>(name.c_str());
    unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES object{};
    // Names compare as Win32 compares them: ignoring case.
    InitializeObjectAttributes(&object, &unicodeName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    opened.Status =
        ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                       disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    if (opened.Status >= 0) opened.Handle = UniqueHandle(handle);
    return opened;
}

constexpr ULONG FileOptions = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;
// A file opened for writing writes through to the disk: only an administrator
// may flush a whole volume, so one flush for a batch of files (SyncFileSystem)
// cannot be had here, and every write is made durable as it is made instead.
constexpr ULONG WritingFileOptions = FileOptions | FILE_WRITE_THROUGH;
constexpr ULONG FolderOptions =
    FILE_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT;

FileStatus StatusOf(HANDLE handle, const std::string& path) {
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle, &info) == 0) {
        Fail("Cannot look at", path, ::GetLastError());
    }
    FileStatus status;
    status.Identity = {
        info.dwVolumeSerialNumber,
        (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow};
    status.Size = (static_cast<std::uint64_t>(info.nFileSizeHigh) << 32) | info.nFileSizeLow;
    // No permission bits here: the read-only attribute stands for the write
    // bits, and only the owner's write bit is ever asked for.
    status.Mode = (info.dwFileAttributes & FILE_ATTRIBUTE_READONLY) != 0 ? 0444 : 0666;
    status.Links = info.nNumberOfLinks;
    const std::int64_t written =
        (static_cast<std::int64_t>(info.ftLastWriteTime.dwHighDateTime) << 32) |
        info.ftLastWriteTime.dwLowDateTime;
    status.ModifiedNs = (written - EpochIn100Ns) * 100;
    return status;
}

// The attributes and, for a reparse point, its tag.
FILE_ATTRIBUTE_TAG_INFO TagOf(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
        tag.FileAttributes = INVALID_FILE_ATTRIBUTES;
    }
    return tag;
}

bool IsLink(const FILE_ATTRIBUTE_TAG_INFO& tag) {
    return tag.FileAttributes != INVALID_FILE_ATTRIBUTES &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkTag(tag.ReparseTag);
}

bool IsOtherReparsePoint(const FILE_ATTRIBUTE_TAG_INFO& tag) {
    return tag.FileAttributes != INVALID_FILE_ATTRIBUTES &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !IsLinkTag(tag.ReparseTag);
}

// Whether the entry `name` itself is a symbolic link or a junction.
bool EntryIsLink(HANDLE folder, const std::wstring& name) {
    const Opened entry = OpenRelative(folder, name, FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                                      FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
    return entry.Handle && IsLink(TagOf(entry.Handle.Get()));
}

// Whether the folder's listing shows its entry `name` as a link. Windows
// says so of the opened entry itself too; Wine opens a link made outside
// Windows as what it leads to and shows it only in the listing.
bool ListedAsLink(HANDLE folder, const std::wstring& name) {
    // A handle of its own: the first query with a name keeps that name as
    // the handle's filter for good.
    const Opened listing = OpenRelative(folder, L"", FILE_LIST_DIRECTORY, ShareAll, FILE_OPEN,
                                        FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT);
    if (!listing.Handle) return false;
    UNICODE_STRING mask{};
    mask.Buffer = const_cast<wchar_t*>(name.c_str());
    mask.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    mask.MaximumLength = mask.Length;
    // Room for one entry with the longest name.
    std::vector<std::byte> buffer(sizeof(FILE_ID_BOTH_DIR_INFO) + 512 * sizeof(wchar_t));
    IO_STATUS_BLOCK io{};
    constexpr auto IdBothDirectoryInformation = static_cast<FILE_INFORMATION_CLASS>(37);
    if (::NtQueryDirectoryFile(listing.Handle.Get(), nullptr, nullptr, nullptr, &io, buffer.data(),
                               static_cast<ULONG>(buffer.size()), IdBothDirectoryInformation, TRUE,
                               &mask, TRUE) < 0) {
        return false;
    }
    const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data());
    return (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsLinkTag(static_cast<DWORD>(info->EaSize));
}

// A reparse point that is no link was opened as the point itself, whose data
// may be a stub: it is opened again the usual way, through the driver that
// owns it, and must be the same file.
UniqueHandle ThroughItsDriver(HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                              ULONG share, ULONG options, const FileIdentity& identity,
                              const std::string& path) {
    Opened again = OpenRelative(folder, name, access, share, FILE_OPEN,
                                options & ~static_cast<ULONG>(FILE_OPEN_REPARSE_POINT));
    if (!again.Handle) FailStatus("Cannot open", path, again.Status);
    if (!(StatusOf(again.Handle.Get(), path).Identity == identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path + " was replaced by something else meanwhile.");
    }
    return std::move(again.Handle);
}

// Where an open handle leads, by the system's own account, in the usual form
// ("C:\..." or "\\server\share\...").
std::optional<std::string> FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    if (path.starts_with(LR"(\\?\UNC\)")) {
        path.replace(0, 8, LR"(\\)");
    } else if (path.starts_with(LR"(\\?\)")) {
        path.erase(0, 4);
    }
    return Utf8(path);
}

// Renames the open file `file` to `name` in the open folder `folder`. With
// `replace`, an existing file of that name is replaced: the way that also
// replaces a file another program holds open (POSIX semantics, Windows 10)
// first, the older way where it is not offered.
NTSTATUS RenameInto(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
    struct RenameInformation {
        ULONG Flags;  // ReplaceIfExists in the older class: the same first byte
        HANDLE RootDirectory;
        ULONG FileNameLength;
        WCHAR FileName[1];
    };
    constexpr ULONG ReplaceIfExists = 0x1;
    constexpr ULONG PosixSemantics = 0x2;
    constexpr auto RenameInformationEx = static_cast<FILE_INFORMATION_CLASS>(65);
    constexpr auto RenameInformationClass = static_cast<FILE_INFORMATION_CLASS>(10);

    const std::size_t nameBytes = name.size() * sizeof(wchar_t);
    std::vector<std::byte> buffer(offsetof(RenameInformation, FileName) + nameBytes +
                                  sizeof(wchar_t));
    auto* info = reinterpret_cast<RenameInformation*>(buffer.data());
    info->RootDirectory = folder;
    info->FileNameLength = static_cast<ULONG>(nameBytes);
    std::memcpy(info->FileName, name.data(), nameBytes);
    IO_STATUS_BLOCK io{};
    if (replace) {
        info->Flags = ReplaceIfExists | PosixSemantics;
        const NTSTATUS status = ::NtSetInformationFile(
            file, &io, info, static_cast<ULONG>(buffer.size()), RenameInformationEx);
        if (status != StatusInvalidInfoClass && status != StatusInvalidParameter &&
            status != StatusNotImplemented && status != StatusNotSupported) {
            return status;
        }
    }
    info->Flags = replace ? 1 : 0;
    return ::NtSetInformationFile(file, &io, info, static_cast<ULONG>(buffer.size()),
                                  RenameInformationClass);
}

bool MarkDeleted(HANDLE handle) {
    FILE_DISPOSITION_INFO disposition{};
    disposition.DeleteFile = TRUE;
    return ::SetFileInformationByHandle(handle, FileDispositionInfo, &disposition,
                                        sizeof disposition) != 0;
}

// Removes the regular file `name` of `folder`, never a link or a folder.
bool RemoveEntry(HANDLE folder, const std::wstring& name) {
    const Opened entry =
        OpenRelative(folder, name, DELETE | FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN, FileOptions);
    return entry.Handle && !IsLink(TagOf(entry.Handle.Get())) && MarkDeleted(entry.Handle.Get());
}

// What the entry `name` of `folder` is now; nothing when there is none.
std::optional<FileIdentity> IdentityOfEntry(HANDLE folder, const std::wstring& name,
                                            const std::string& path) {
    const Opened entry = OpenRelative(folder, name, FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                                      FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (!entry.Handle) {
        if (entry.Status == StatusObjectNameNotFound) return std::nullopt;
        FailStatus("Cannot replace", path, entry.Status);
    }
    return StatusOf(entry.Handle.Get(), path).Identity;
}

bool Attributes(HANDLE handle, FILE_BASIC_INFO& basic) {
    return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

// Sets the attributes, leaving the times as they are (zero: unchanged).
bool SetAttributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    basic.FileAttributes = attributes == 0 ? FILE_ATTRIBUTE_NORMAL : attributes;
    return ::SetFileInformationByHandle(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

bool WriteAllAt(HANDLE handle, std::uint64_t offset, std::string_view bytes) {
    while (!bytes.empty()) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset);
        at.OffsetHigh = static_cast<DWORD>(offset >> 32);
        const auto want = static_cast<DWORD>(std::min<std::size_t>(bytes.size(), 1 << 30));
        DWORD done = 0;
        if (::WriteFile(handle, bytes.data(), want, &done, &at) == 0) return false;
        if (done == 0) {
            ::SetLastError(ERROR_DISK_FULL);
            return false;
        }
        bytes.remove_prefix(done);
        offset += done;
    }
    return true;
}

// Reads up to `size` bytes at `offset`, fewer only at the end; nothing, with
// GetLastError set, when reading fails.
std::optional<std::size_t> ReadAllAt(HANDLE handle, std::uint64_t offset, char* into,
                                     std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const auto want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 30));
        DWORD got = 0;
        if (::ReadFile(handle, into + done, want, &got, &at) == 0) {
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return std::nullopt;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

// A hidden copy beside the file `name` of `folder`, new and empty; it is
// removed again unless it has taken the file's place.
class CopyBeside {
  public:
    CopyBeside(HANDLE folder, const std::string& path, std::string_view name) {
        NTSTATUS status = StatusObjectNameCollision;
        for (int attempt = 0; attempt < 100 && !handle_; ++attempt) {
            name_ = ReplacementCopyName(name);
            Opened created = OpenRelative(
                folder, Utf16(name_), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_HIDDEN);
            status = created.Status;
            handle_ = std::move(created.Handle);
            if (!handle_ && status != StatusObjectNameCollision) break;
        }
        if (!handle_) FailStatus("Cannot create a copy beside", path, status);
    }
    CopyBeside(const CopyBeside&) = delete;
    ~CopyBeside() {
        if (handle_) MarkDeleted(handle_.Get());
    }

    HANDLE Handle() const { return handle_.Get(); }
    const std::string& Name() const { return name_; }
    // The copy has taken its place, or someone else now answers for it.
    void Keep() { handle_.Close(); }

  private:
    std::string name_;
    UniqueHandle handle_;
};

// Renames the copy over `name`, but only while the entry still names the file
// `identity` (or, without one, nothing).
void PutInPlace(HANDLE folder, HANDLE copy, const std::string& name,
                const std::optional<FileIdentity>& identity, const std::string& path) {
    const std::wstring entry = Utf16(name);
    if (identity) {
        if (IdentityOfEntry(folder, entry, path) != identity) {
            throw Failure(errors::FileSystem, Source,
                          "Left as it is: " + path + " was replaced by something else meanwhile.");
        }
        const NTSTATUS status = RenameInto(copy, folder, entry, true);
        if (status < 0) FailStatus("Cannot replace", path, status);
    } else {
        const NTSTATUS status = RenameInto(copy, folder, entry, false);
        if (status < 0) FailStatus("Cannot create", path, status);
    }
}

}  // namespace

EntryKind KindAt(const std::string& path) {
    const UniqueHandle handle(::CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || ::GetFileInformationByHandle(handle.Get(), &info) == 0) return EntryKind::Other;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
    return EntryKind::File;
}

bool ExistsAt(const std::string& path) {
    // No access asked for: a file that others hold without sharing is there
    // all the same.
    const UniqueHandle handle(::CreateFileW(ApiPath(path).c_str(), 0, ShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(handle) || ::GetLastError() == ERROR_SHARING_VIOLATION ||
           ::GetLastError() == ERROR_ACCESS_DENIED;
}

std::string FollowedPath(const std::string& path) {
    const std::wstring apiPath = ApiPath(path);
    const UniqueHandle entry(
        ::CreateFileW(apiPath.c_str(), FILE_READ_ATTRIBUTES, ShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!entry || !IsLink(TagOf(entry.Get()))) return path;
    const UniqueHandle target(::CreateFileW(apiPath.c_str(), FILE_READ_ATTRIBUTES, ShareAll,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
    if (!target) return path;
    return FinalPath(target.Get()).value_or(path);
}

// ---- FolderHandle

FolderHandle FolderHandle::Open(const std::string& path) {
    UniqueHandle handle(::CreateFileW(ApiPath(path).c_str(), FolderAccess, FolderShare, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    if (!handle) Fail("Cannot open the folder", path, ::GetLastError());
    BY_HANDLE_FILE_INFORMATION info{};
    if (::GetFileInformationByHandle(handle.Get(), &info) == 0) {
        Fail("Cannot open the folder", path, ::GetLastError());
    }
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) == 0) {
        Fail("Cannot open the folder", path, ERROR_DIRECTORY);
    }
    const FileStatus status = StatusOf(handle.Get(), path);
    return FolderHandle(std::make_shared<const UniqueHandle>(std::move(handle)), path,
                        status.Identity);
}

FolderHandle FolderHandle::OpenSubfolder(std::string_view name) const {
    const std::wstring entry = Utf16(name);
    const std::string path = PathOf(name);
    Opened opened = OpenRelative(Fd(), entry, FolderAccess, FolderShare, FILE_OPEN, FolderOptions);
    const auto refuseLink = [&] {
        throw Failure(errors::PathNotFound, Source,
                      "Not followed: the folder " + path + " is now a link.");
    };
    if (!opened.Handle) {
        if (opened.Status == StatusNotADirectory && EntryIsLink(Fd(), entry)) refuseLink();
        FailStatus("Cannot open the folder", path, opened.Status);
    }
    const FILE_ATTRIBUTE_TAG_INFO tag = TagOf(opened.Handle.Get());
    if (IsLink(tag) || ListedAsLink(Fd(), entry)) refuseLink();
    if (IsOtherReparsePoint(tag)) {
        const FileIdentity identity = StatusOf(opened.Handle.Get(), path).Identity;
        opened.Handle =
            ThroughItsDriver(Fd(), entry, FolderAccess, FolderShare, FolderOptions, identity, path);
    }
    const FileStatus status = StatusOf(opened.Handle.Get(), path);
    return FolderHandle(std::make_shared<const UniqueHandle>(std::move(opened.Handle)), path,
                        status.Identity);
}

FileHandle FolderHandle::OpenFile(std::string_view name, FileAccess access) const {
    const std::wstring entry = Utf16(name);
    const std::string path = PathOf(name);
    bool writable = access != FileAccess::Read;
    // The attributes are for MakeWritable, SetMode and SetModifiedTime; a file
    // that lets us read it but not change them is still read.
    const ACCESS_MASK readAccess = GENERIC_READ | FILE_WRITE_ATTRIBUTES;
    const ACCESS_MASK writeAccess = GENERIC_READ | GENERIC_WRITE;
    Opened opened = OpenRelative(Fd(), entry, writable ? writeAccess : readAccess, ShareAll,
                                 FILE_OPEN, writable ? WritingFileOptions : FileOptions);
    const auto deniedWriting = [](NTSTATUS status) {
        return status == StatusAccessDenied || status == StatusSharingViolation ||
               status == StatusMediaWriteProtected;
    };
    if (!opened.Handle && access == FileAccess::ReadWriteIfAllowed &&
        deniedWriting(opened.Status)) {
        writable = false;
        opened = OpenRelative(Fd(), entry, readAccess, ShareAll, FILE_OPEN, FileOptions);
    }
    if (!opened.Handle && !writable && opened.Status == StatusAccessDenied) {
        opened = OpenRelative(Fd(), entry, GENERIC_READ, ShareAll, FILE_OPEN, FileOptions);
    }
    if (!opened.Handle) {
        if (EntryIsLink(Fd(), entry)) {
            throw Failure(errors::PermissionDenied, Source,
                          "Not followed: " + path + " is a link.");
        }
        if (opened.Status == StatusFileIsADirectory) {
            throw Failure(errors::BadFileNameOrNumber, Source,
                          "Not a regular file: " + path + " is a folder");
        }
        FailStatus("Cannot open", path, opened.Status);
    }
    const FILE_ATTRIBUTE_TAG_INFO tag = TagOf(opened.Handle.Get());
    if (IsLink(tag)) {
        throw Failure(errors::PermissionDenied, Source, "Not followed: " + path + " is a link.");
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        throw Failure(errors::BadFileNameOrNumber, Source,
                      "Not a regular file: " + path + " is a device");
    }
    FileStatus status = StatusOf(opened.Handle.Get(), path);
    if (IsOtherReparsePoint(tag)) {
        opened.Handle =
            ThroughItsDriver(Fd(), entry, writable ? writeAccess : readAccess, ShareAll,
                             writable ? WritingFileOptions : FileOptions, status.Identity, path);
        status = StatusOf(opened.Handle.Get(), path);
    }
    return FileHandle(*this, std::string(name), std::move(opened.Handle), status, writable);
}

// Opening takes no look beforehand here, so a listing spares nothing.
FileHandle FolderHandle::OpenListedFile(std::string_view name, FileAccess access) const {
    return OpenFile(name, access);
}

std::vector<FolderEntry> FolderHandle::List() const {
    // The listing reads on the held handle itself (no second lookup by name),
    // from the start each time: the handle keeps its place between calls.
    std::vector<FolderEntry> entries;
    std::vector<std::byte> buffer(64 * 1024);
    FILE_INFO_BY_HANDLE_CLASS batch = FileIdBothDirectoryRestartInfo;
    for (;;) {
        if (::GetFileInformationByHandleEx(Fd(), batch, buffer.data(),
                                           static_cast<DWORD>(buffer.size())) == 0) {
            const DWORD error = ::GetLastError();
            if (error == ERROR_NO_MORE_FILES) return entries;
            Fail("Cannot list the folder", path_, error);
        }
        batch = FileIdBothDirectoryInfo;
        for (std::size_t offset = 0;;) {
            const auto* info =
                reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data() + offset);
            const std::wstring_view name(info->FileName, info->FileNameLength / sizeof(wchar_t));
            if (name != L"." && name != L"..") {
                const DWORD attributes = info->FileAttributes;
                // For a reparse point the listing gives its tag in place of
                // the size of its extended attributes.
                const bool link = (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
                                  IsLinkTag(static_cast<DWORD>(info->EaSize));
                const EntryKind kind =
                    link ? EntryKind::Link
                    : (attributes & (FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_DEVICE)) != 0
                        ? EntryKind::Other
                    : (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                                                                   : EntryKind::File;
                entries.push_back({Utf8(name), kind, (attributes & FILE_ATTRIBUTE_HIDDEN) != 0});
            }
            if (info->NextEntryOffset == 0) break;
            offset += info->NextEntryOffset;
        }
    }
}

FolderHandle::LinkTarget FolderHandle::FollowLink(std::string_view name) const {
    const Opened target = OpenRelative(Fd(), Utf16(name), FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                                       FILE_OPEN_FOR_BACKUP_INTENT);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.Handle || ::GetFileInformationByHandle(target.Handle.Get(), &info) == 0) return {};
    LinkTarget result;
    result.Kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                  : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::Other
                                                                          : EntryKind::File;
    result.Path = FinalPath(target.Handle.Get()).value_or("");
    return result;
}

std::string FolderHandle::RealPath() const { return FinalPath(Fd()).value_or(path_); }

std::optional<FileStatus> FolderHandle::EntryStatus(std::string_view name) const {
    const std::string path = PathOf(name);
    const Opened entry =
        OpenRelative(Fd(), Utf16(name), FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN, FileOptions);
    if (!entry.Handle || IsLink(TagOf(entry.Handle.Get()))) return std::nullopt;
    return StatusOf(entry.Handle.Get(), path);
}

bool FolderHandle::RemoveFile(std::string_view name) const {
    return RemoveEntry(Fd(), Utf16(name));
}

void FolderHandle::ReplaceFile(std::string_view name, std::string_view content) const {
    const std::wstring entry = Utf16(name);
    const std::string path = PathOf(name);
    std::optional<FileStatus> existing;
    // Opening the old file for writing refuses one that may not be written
    // (read-only, or denied by its access list), as writing it in place would.
    Opened old = OpenRelative(Fd(), entry, GENERIC_READ | GENERIC_WRITE | READ_CONTROL, ShareAll,
                              FILE_OPEN, FileOptions);
    const auto refuseLink = [&] {
        throw Failure(errors::PermissionDenied, Source,
                      "Not written: " + path + " is a link; it is left as it is.");
    };
    if (old.Handle) {
        const FILE_ATTRIBUTE_TAG_INFO tag = TagOf(old.Handle.Get());
        if (IsLink(tag)) refuseLink();
        FileStatus status = StatusOf(old.Handle.Get(), path);
        if (IsOtherReparsePoint(tag)) {
            old.Handle = ThroughItsDriver(Fd(), entry, GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                                          ShareAll, FileOptions, status.Identity, path);
        }
        // Nothing to write: no copy, no flush, and the file keeps its time.
        if (status.Size == content.size()) {
            std::string found(content.size(), '\0');
            if (ReadAllAt(old.Handle.Get(), 0, found.data(), found.size()) == content.size() &&
                found == content) {
                return;
            }
        }
        existing = status;
    } else if (old.Status == StatusFileIsADirectory) {
        if (EntryIsLink(Fd(), entry)) refuseLink();
        throw Failure(errors::PermissionDenied, Source, path + " is not a regular file.");
    } else if (old.Status != StatusObjectNameNotFound) {
        if (EntryIsLink(Fd(), entry)) refuseLink();
        FailStatus("Cannot write", path, old.Status);
    }
    CopyBeside copy(Fd(), path, name);
    if (!WriteAllAt(copy.Handle(), 0, content)) Fail("Cannot write", path, ::GetLastError());
    if (existing) {
        if (!CopyExtendedAttributes(old.Handle.Get(), copy.Handle())) {
            Fail("Cannot carry the attributes and the access list over to a copy of", path,
                 ::GetLastError());
        }
    } else if (!SetAttributes(copy.Handle(), FILE_ATTRIBUTE_NORMAL)) {
        Fail("Cannot write", path, ::GetLastError());
    }
    if (::FlushFileBuffers(copy.Handle()) == 0) Fail("Cannot write", path, ::GetLastError());
    old.Handle.Close();
    PutInPlace(Fd(), copy.Handle(), std::string(name),
               existing ? std::optional<FileIdentity>(existing->Identity) : std::nullopt, path);
    copy.Keep();
}

FileStatus FolderHandle::Status() const { return StatusOf(Fd(), path_); }

void FolderHandle::Sync() const {
    // NTFS logs every rename in its journal, which it writes out by itself;
    // flushing the folder asks for it now, where a folder may be flushed
    // (it takes the right to write the folder, and not every file system
    // offers it). Where it may not, the rename stays as durable as the
    // journal makes it: the old file or the new one, never half of either.
    const Opened folder = OpenRelative(Fd(), L"", GENERIC_WRITE, ShareAll, FILE_OPEN,
                                       FILE_DIRECTORY_FILE | FILE_OPEN_FOR_BACKUP_INTENT);
    if (!folder.Handle) return;
    if (::FlushFileBuffers(folder.Handle.Get()) == 0) {
        const DWORD error = ::GetLastError();
        if (error == ERROR_ACCESS_DENIED || error == ERROR_INVALID_FUNCTION ||
            error == ERROR_NOT_SUPPORTED || error == ERROR_INVALID_PARAMETER) {
            return;
        }
        Fail("Cannot write", path_, error);
    }
}

// ---- FileHandle

void FileHandle::RefuseFolderPath(const std::string& path) {
    Fail("Cannot open", path, ERROR_DIRECTORY);
}

std::uint64_t FileHandle::CurrentSize() const {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(fd_.Get(), &size) == 0) Fail("Cannot look at", path_, ::GetLastError());
    return static_cast<std::uint64_t>(size.QuadPart);
}

std::size_t FileHandle::ReadAt(std::uint64_t offset, char* into, std::size_t size) const {
    const std::optional<std::size_t> got = ReadAllAt(fd_.Get(), offset, into, size);
    if (!got) Fail("Cannot read", path_, ::GetLastError());
    return *got;
}

void FileHandle::WriteAt(std::uint64_t offset, std::string_view bytes) const {
    if (!WriteAllAt(fd_.Get(), offset, bytes)) Fail("Cannot write", path_, ::GetLastError());
}

void FileHandle::Truncate(std::uint64_t size) const {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    if (::SetFileInformationByHandle(fd_.Get(), FileEndOfFileInfo, &end, sizeof end) == 0) {
        Fail("Cannot shorten", path_, ::GetLastError());
    }
}

bool FileHandle::Reserve(std::uint64_t, std::uint64_t) const {
    // NTFS gives back space reserved past a file's end when the handle is
    // closed, which is no promise for the write to come.
    return false;
}

void FileHandle::MakeWritable() {
    if ((status_.Mode & 0200) != 0) return;  // not read-only: nothing to change
    // "Attributes normal": read-only goes, and with it hidden, system and
    // archive, as the file is to be written like any other.
    if (!SetAttributes(fd_.Get(), FILE_ATTRIBUTE_NORMAL)) {
        Fail("Cannot make writable", path_, ::GetLastError());
    }
    status_.Mode = 0666;
    if (writable_) return;
    Opened reopened = OpenRelative(folder_.Fd(), Utf16(name_), GENERIC_READ | GENERIC_WRITE,
                                   ShareAll, FILE_OPEN, WritingFileOptions);
    if (!reopened.Handle) return;  // still not ours to write: the writer will say so
    if (IsLink(TagOf(reopened.Handle.Get())) ||
        !(StatusOf(reopened.Handle.Get(), path_).Identity == status_.Identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path_ + " was replaced by something else meanwhile.");
    }
    fd_ = std::move(reopened.Handle);
    writable_ = true;
}

void FileHandle::SetMode(std::uint32_t mode) {
    FILE_BASIC_INFO basic{};
    if (!Attributes(fd_.Get(), basic)) Fail("Cannot change the mode of", path_, ::GetLastError());
    DWORD attributes = basic.FileAttributes &
                       ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                           FILE_ATTRIBUTE_NORMAL);
    if ((mode & 0200) != 0) {
        attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    } else {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!SetAttributes(fd_.Get(), attributes)) {
        Fail("Cannot change the mode of", path_, ::GetLastError());
    }
    status_.Mode = (mode & 0200) != 0 ? 0666 : 0444;
}

void FileHandle::SetModifiedTime(std::int64_t modifiedNs) const {
    FILE_BASIC_INFO basic{};  // zero: left as it is
    basic.LastWriteTime.QuadPart = modifiedNs / 100 + EpochIn100Ns;
    if (::SetFileInformationByHandle(fd_.Get(), FileBasicInfo, &basic, sizeof basic) == 0) {
        Fail("Cannot set the time of", path_, ::GetLastError());
    }
}

std::uint64_t FileHandle::BlockSize() const { return FileSystemBlockSize(fd_.Get()); }

// NTFS, FAT and exFAT cannot insert space in front of a file's data: a longer
// start is written through a copy.
bool FileHandle::FileSystemInsertsAtStart() const { return false; }
bool FileHandle::InsertAtStart(std::uint64_t) const { return false; }
bool FileHandle::RemoveFromStart(std::uint64_t) const { return false; }

void FileHandle::Sync() const {
    if (::FlushFileBuffers(fd_.Get()) == 0) Fail("Cannot write", path_, ::GetLastError());
}

void FileHandle::SyncFileSystem() const {
    // Flushing a whole volume takes an administrator's rights. What the other
    // files of a batch wrote is on the disk already (they write through, and
    // the copies are flushed as they are made); this file's flush adds what
    // is left of its own, its length and times.
    if (writable_) Sync();
}

StartReplacement FileHandle::PrepareStartReplacement(std::string_view head,
                                                     std::uint64_t keepFrom) const {
    const FileStatus before = StatusOf(fd_.Get(), path_);
    if (before.Links > 1) {
        throw Failure(errors::PermissionDenied, Source,
                      "Not written: " + path_ + " has " + std::to_string(before.Links) +
                          " names (hard links). This file system cannot make room for the tag "
                          "inside the file, and a copy would leave the other names with the "
                          "old tag.");
    }
    // The access list is read through a handle of its own: the file's may
    // not have been opened for it.
    const Opened source =
        OpenRelative(folder_.Fd(), Utf16(name_), READ_CONTROL | FILE_READ_ATTRIBUTES, ShareAll,
                     FILE_OPEN, FileOptions);
    if (!source.Handle) FailStatus("Cannot look at", path_, source.Status);
    if (!(StatusOf(source.Handle.Get(), path_).Identity == before.Identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path_ + " was replaced by something else meanwhile.");
    }
    CopyBeside copy(folder_.Fd(), path_, name_);
    if (!WriteAllAt(copy.Handle(), 0, head) ||
        !CopyFileTail(fd_.Get(), keepFrom, copy.Handle(), head.size())) {
        Fail("Cannot write", path_, ::GetLastError());
    }
    if (!CopyExtendedAttributes(source.Handle.Get(), copy.Handle())) {
        Fail("Cannot carry the attributes and the access list over to a copy of", path_,
             ::GetLastError());
    }
    // Made durable here, as no flush of the whole volume will follow (see
    // SyncFileSystem).
    if (::FlushFileBuffers(copy.Handle()) == 0) Fail("Cannot write", path_, ::GetLastError());
    std::string copyName = copy.Name();
    copy.Keep();
    return StartReplacement(folder_, name_, std::move(copyName), before);
}

void FileHandle::Close() {
    if (!fd_.Close()) Fail("Cannot write", path_, ::GetLastError());
}

// ---- StartReplacement

StartReplacement::~StartReplacement() {
    if (!copyName_.empty()) RemoveEntry(folder_.Fd(), Utf16(copyName_));
}

void StartReplacement::Place(FileHandle& file) {
    const std::string& path = file.Path();
    const FileStatus now = StatusOf(file.fd_.Get(), path);
    if (now.Size != source_.Size || now.ModifiedNs != source_.ModifiedNs) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path +
                          " was written by another program while the tag was being added.");
    }
    const Opened copy = OpenRelative(folder_.Fd(), Utf16(copyName_),
                                     DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                     ShareAll, FILE_OPEN, FileOptions);
    if (!copy.Handle) FailStatus("Cannot replace", path, copy.Status);
    if (IsLink(TagOf(copy.Handle.Get()))) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: the copy of " + path + " was replaced by a link.");
    }
    // A read-only file (an undo puts the attribute back before the start)
    // is replaced by a read-only copy. The copy gets the attribute once it is
    // in place, as it could be neither written nor renamed before; the file
    // loses it first, as Windows before its newest versions refuses to
    // rename over a read-only name. Cut short between the two, the file is
    // left writable, which the next undo puts right with the rest.
    const bool readOnly = (now.Mode & 0200) == 0;
    if (readOnly) file.SetMode(now.Mode | 0200);
    // Renaming over a file that is open is refused (but with the newest
    // NTFS's POSIX semantics); the handle reads the old file anyway.
    if (!file.fd_.Close()) Fail("Cannot write", path, ::GetLastError());
    PutInPlace(folder_.Fd(), copy.Handle.Get(), name_, source_.Identity, path);
    copyName_.clear();
    FILE_BASIC_INFO basic{};
    if (readOnly &&
        (!Attributes(copy.Handle.Get(), basic) ||
         !SetAttributes(copy.Handle.Get(), (basic.FileAttributes | FILE_ATTRIBUTE_READONLY) &
                                               ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)))) {
        Fail("Cannot change the mode of", path, ::GetLastError());
    }
}

}  // namespace korvalin
