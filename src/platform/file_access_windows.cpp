#include <windows.h>

#include <cstddef>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/copy_keeping_metadata.h"
#include "platform/file_access.h"
#include "platform/nt_files.h"
#include "platform/win32.h"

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

// 100-nanosecond steps from 1601 to 1970.
constexpr std::int64_t EpochIn100Ns = 116444736000000000;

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

// A file opened for writing writes through to the disk: only an administrator
// may flush a whole volume, so one flush for a batch of files (SyncFileSystem)
// cannot be had here, and every write is made durable as it is made instead.
constexpr ULONG WritingFileOptions = nt::FileOptions | FILE_WRITE_THROUGH;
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

// A reparse point that is no link was opened as the point itself, whose data
// may be a stub: it is opened again the usual way, through the driver that
// owns it, and must be the same file.
UniqueHandle ThroughItsDriver(HANDLE folder, const std::wstring& name, ACCESS_MASK access,
                              ULONG share, ULONG options, const FileIdentity& identity,
                              const std::string& path) {
    nt::Opened again = nt::OpenRelative(folder, name, access, share, FILE_OPEN,
                                        options & ~static_cast<ULONG>(FILE_OPEN_REPARSE_POINT));
    if (!again.Handle) FailStatus("Cannot open", path, again.Status);
    if (!(StatusOf(again.Handle.Get(), path).Identity == identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path + " was replaced by something else meanwhile.");
    }
    return std::move(again.Handle);
}

// What the entry `name` of `folder` is now; nothing when there is none.
std::optional<FileIdentity> IdentityOfEntry(HANDLE folder, const std::wstring& name,
                                            const std::string& path) {
    const nt::Opened entry =
        nt::OpenRelative(folder, name, FILE_READ_ATTRIBUTES, nt::ShareAll, FILE_OPEN,
                         FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
    if (!entry.Handle) {
        if (entry.Status == nt::StatusObjectNameNotFound) return std::nullopt;
        FailStatus("Cannot replace", path, entry.Status);
    }
    return StatusOf(entry.Handle.Get(), path).Identity;
}

// A hidden copy beside the file `name` of `folder`, new and empty; it is
// removed again unless it has taken the file's place.
class CopyBeside {
  public:
    CopyBeside(HANDLE folder, const std::string& path, std::string_view name) {
        NTSTATUS status = nt::StatusObjectNameCollision;
        for (int attempt = 0; attempt < 100 && !handle_; ++attempt) {
            name_ = ReplacementCopyName(name);
            nt::Opened created = nt::OpenRelative(
                folder, Utf16(name_), GENERIC_READ | GENERIC_WRITE | DELETE | WRITE_DAC, 0,
                FILE_CREATE, FILE_NON_DIRECTORY_FILE, FILE_ATTRIBUTE_HIDDEN);
            status = created.Status;
            handle_ = std::move(created.Handle);
            if (!handle_ && status != nt::StatusObjectNameCollision) break;
        }
        if (!handle_) FailStatus("Cannot create a copy beside", path, status);
    }
    CopyBeside(const CopyBeside&) = delete;
    ~CopyBeside() {
        if (handle_) nt::MarkDeleted(handle_.Get());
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
        const NTSTATUS status = nt::RenameInto(copy, folder, entry, true);
        if (status < 0) FailStatus("Cannot replace", path, status);
    } else {
        const NTSTATUS status = nt::RenameInto(copy, folder, entry, false);
        if (status < 0) FailStatus("Cannot create", path, status);
    }
}

}  // namespace

EntryKind KindAt(const std::string& path) {
    const UniqueHandle handle(::CreateFileW(ApiPath(path).c_str(), FILE_READ_ATTRIBUTES,
                                            nt::ShareAll, nullptr, OPEN_EXISTING,
                                            FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    BY_HANDLE_FILE_INFORMATION info{};
    if (!handle || ::GetFileInformationByHandle(handle.Get(), &info) == 0) return EntryKind::Other;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) return EntryKind::Folder;
    if ((info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) return EntryKind::Other;
    return EntryKind::File;
}

bool ExistsAt(const std::string& path) {
    // No access asked for: a file that others hold without sharing is there
    // all the same.
    const UniqueHandle handle(::CreateFileW(ApiPath(path).c_str(), 0, nt::ShareAll, nullptr,
                                            OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr));
    return static_cast<bool>(handle) || ::GetLastError() == ERROR_SHARING_VIOLATION ||
           ::GetLastError() == ERROR_ACCESS_DENIED;
}

std::string FollowedPath(const std::string& path) {
    const std::wstring apiPath = ApiPath(path);
    const UniqueHandle entry(
        ::CreateFileW(apiPath.c_str(), FILE_READ_ATTRIBUTES, nt::ShareAll, nullptr, OPEN_EXISTING,
                      FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    if (!entry || !nt::IsLink(nt::TagOf(entry.Get()))) return path;
    const UniqueHandle target(::CreateFileW(apiPath.c_str(), FILE_READ_ATTRIBUTES, nt::ShareAll,
                                            nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS,
                                            nullptr));
    if (!target) return path;
    return nt::FinalPath(target.Get()).value_or(path);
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
    nt::Opened opened =
        nt::OpenRelative(Fd(), entry, FolderAccess, FolderShare, FILE_OPEN, FolderOptions);
    const auto refuseLink = [&] {
        throw Failure(errors::PathNotFound, Source,
                      "Not followed: the folder " + path + " is now a link.");
    };
    if (!opened.Handle) {
        if (opened.Status == nt::StatusNotADirectory && nt::EntryIsLink(Fd(), entry)) refuseLink();
        FailStatus("Cannot open the folder", path, opened.Status);
    }
    const FILE_ATTRIBUTE_TAG_INFO tag = nt::TagOf(opened.Handle.Get());
    if (nt::IsLink(tag) || nt::ListedAsLink(Fd(), entry)) refuseLink();
    if (nt::IsOtherReparsePoint(tag)) {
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
    nt::Opened opened =
        nt::OpenRelative(Fd(), entry, writable ? writeAccess : readAccess, nt::ShareAll, FILE_OPEN,
                         writable ? WritingFileOptions : nt::FileOptions);
    const auto deniedWriting = [](NTSTATUS status) {
        return status == nt::StatusAccessDenied || status == nt::StatusSharingViolation ||
               status == nt::StatusMediaWriteProtected;
    };
    if (!opened.Handle && access == FileAccess::ReadWriteIfAllowed &&
        deniedWriting(opened.Status)) {
        writable = false;
        opened =
            nt::OpenRelative(Fd(), entry, readAccess, nt::ShareAll, FILE_OPEN, nt::FileOptions);
    }
    if (!opened.Handle && !writable && opened.Status == nt::StatusAccessDenied) {
        opened =
            nt::OpenRelative(Fd(), entry, GENERIC_READ, nt::ShareAll, FILE_OPEN, nt::FileOptions);
    }
    if (!opened.Handle) {
        if (nt::EntryIsLink(Fd(), entry)) {
            throw Failure(errors::PermissionDenied, Source,
                          "Not followed: " + path + " is a link.");
        }
        if (opened.Status == nt::StatusFileIsADirectory) {
            throw Failure(errors::BadFileNameOrNumber, Source,
                          "Not a regular file: " + path + " is a folder");
        }
        FailStatus("Cannot open", path, opened.Status);
    }
    const FILE_ATTRIBUTE_TAG_INFO tag = nt::TagOf(opened.Handle.Get());
    if (nt::IsLink(tag)) {
        throw Failure(errors::PermissionDenied, Source, "Not followed: " + path + " is a link.");
    }
    if ((tag.FileAttributes & FILE_ATTRIBUTE_DEVICE) != 0) {
        throw Failure(errors::BadFileNameOrNumber, Source,
                      "Not a regular file: " + path + " is a device");
    }
    FileStatus status = StatusOf(opened.Handle.Get(), path);
    if (nt::IsOtherReparsePoint(tag)) {
        opened.Handle = ThroughItsDriver(
            Fd(), entry, writable ? writeAccess : readAccess, nt::ShareAll,
            writable ? WritingFileOptions : nt::FileOptions, status.Identity, path);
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
                                  nt::IsLinkTag(static_cast<DWORD>(info->EaSize));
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
    const nt::Opened target =
        nt::OpenRelative(Fd(), Utf16(name), FILE_READ_ATTRIBUTES, nt::ShareAll, FILE_OPEN,
                         FILE_OPEN_FOR_BACKUP_INTENT);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!target.Handle || ::GetFileInformationByHandle(target.Handle.Get(), &info) == 0) return {};
    LinkTarget result;
    result.Kind = (info.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0 ? EntryKind::Folder
                  : (info.dwFileAttributes & FILE_ATTRIBUTE_DEVICE) != 0  ? EntryKind::Other
                                                                          : EntryKind::File;
    result.Path = nt::FinalPath(target.Handle.Get()).value_or("");
    return result;
}

std::string FolderHandle::RealPath() const { return nt::FinalPath(Fd()).value_or(path_); }

std::optional<FileStatus> FolderHandle::EntryStatus(std::string_view name) const {
    const std::string path = PathOf(name);
    const nt::Opened entry = nt::OpenRelative(Fd(), Utf16(name), FILE_READ_ATTRIBUTES, nt::ShareAll,
                                              FILE_OPEN, nt::FileOptions);
    if (!entry.Handle || nt::IsLink(nt::TagOf(entry.Handle.Get()))) return std::nullopt;
    return StatusOf(entry.Handle.Get(), path);
}

bool FolderHandle::RemoveFile(std::string_view name) const {
    return nt::RemoveEntry(Fd(), Utf16(name));
}

void FolderHandle::ReplaceFile(std::string_view name, std::string_view content) const {
    const std::wstring entry = Utf16(name);
    const std::string path = PathOf(name);
    std::optional<FileStatus> existing;
    // Opening the old file for writing refuses one that may not be written
    // (read-only, or denied by its access list), as writing it in place would.
    nt::Opened old = nt::OpenRelative(Fd(), entry, GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                                      nt::ShareAll, FILE_OPEN, nt::FileOptions);
    const auto refuseLink = [&] {
        throw Failure(errors::PermissionDenied, Source,
                      "Not written: " + path + " is a link; it is left as it is.");
    };
    if (old.Handle) {
        const FILE_ATTRIBUTE_TAG_INFO tag = nt::TagOf(old.Handle.Get());
        if (nt::IsLink(tag)) refuseLink();
        FileStatus status = StatusOf(old.Handle.Get(), path);
        if (nt::IsOtherReparsePoint(tag)) {
            old.Handle = ThroughItsDriver(Fd(), entry, GENERIC_READ | GENERIC_WRITE | READ_CONTROL,
                                          nt::ShareAll, nt::FileOptions, status.Identity, path);
        }
        // Nothing to write: no copy, no flush, and the file keeps its time.
        if (status.Size == content.size()) {
            std::string found(content.size(), '\0');
            if (nt::ReadAllAt(old.Handle.Get(), 0, found.data(), found.size()) == content.size() &&
                found == content) {
                return;
            }
        }
        existing = status;
    } else if (old.Status == nt::StatusFileIsADirectory) {
        if (nt::EntryIsLink(Fd(), entry)) refuseLink();
        throw Failure(errors::PermissionDenied, Source, path + " is not a regular file.");
    } else if (old.Status != nt::StatusObjectNameNotFound) {
        if (nt::EntryIsLink(Fd(), entry)) refuseLink();
        FailStatus("Cannot write", path, old.Status);
    }
    CopyBeside copy(Fd(), path, name);
    if (!nt::WriteAllAt(copy.Handle(), 0, content)) Fail("Cannot write", path, ::GetLastError());
    if (existing) {
        if (!CopyExtendedAttributes(old.Handle.Get(), copy.Handle())) {
            Fail("Cannot carry the attributes and the access list over to a copy of", path,
                 ::GetLastError());
        }
    } else if (!nt::SetAttributes(copy.Handle(), FILE_ATTRIBUTE_NORMAL)) {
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
    const nt::Opened folder = nt::OpenRelative(Fd(), L"", GENERIC_WRITE, nt::ShareAll, FILE_OPEN,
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
    const std::optional<std::size_t> got = nt::ReadAllAt(fd_.Get(), offset, into, size);
    if (!got) Fail("Cannot read", path_, ::GetLastError());
    return *got;
}

void FileHandle::WriteAt(std::uint64_t offset, std::string_view bytes) const {
    if (!nt::WriteAllAt(fd_.Get(), offset, bytes)) Fail("Cannot write", path_, ::GetLastError());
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
    if (!nt::SetAttributes(fd_.Get(), FILE_ATTRIBUTE_NORMAL)) {
        Fail("Cannot make writable", path_, ::GetLastError());
    }
    status_.Mode = 0666;
    if (writable_) return;
    nt::Opened reopened = nt::OpenRelative(folder_.Fd(), Utf16(name_), GENERIC_READ | GENERIC_WRITE,
                                           nt::ShareAll, FILE_OPEN, WritingFileOptions);
    if (!reopened.Handle) return;  // still not ours to write: the writer will say so
    if (nt::IsLink(nt::TagOf(reopened.Handle.Get())) ||
        !(StatusOf(reopened.Handle.Get(), path_).Identity == status_.Identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path_ + " was replaced by something else meanwhile.");
    }
    fd_ = std::move(reopened.Handle);
    writable_ = true;
}

void FileHandle::SetMode(std::uint32_t mode) {
    FILE_BASIC_INFO basic{};
    if (!nt::Attributes(fd_.Get(), basic)) {
        Fail("Cannot change the mode of", path_, ::GetLastError());
    }
    DWORD attributes = basic.FileAttributes &
                       ~static_cast<DWORD>(FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT |
                                           FILE_ATTRIBUTE_NORMAL);
    if ((mode & 0200) != 0) {
        attributes &= ~static_cast<DWORD>(FILE_ATTRIBUTE_READONLY);
    } else {
        attributes |= FILE_ATTRIBUTE_READONLY;
    }
    if (!nt::SetAttributes(fd_.Get(), attributes)) {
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
    const nt::Opened source =
        nt::OpenRelative(folder_.Fd(), Utf16(name_), READ_CONTROL | FILE_READ_ATTRIBUTES,
                         nt::ShareAll, FILE_OPEN, nt::FileOptions);
    if (!source.Handle) FailStatus("Cannot look at", path_, source.Status);
    if (!(StatusOf(source.Handle.Get(), path_).Identity == before.Identity)) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path_ + " was replaced by something else meanwhile.");
    }
    CopyBeside copy(folder_.Fd(), path_, name_);
    if (!nt::WriteAllAt(copy.Handle(), 0, head) ||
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
    if (!copyName_.empty()) nt::RemoveEntry(folder_.Fd(), Utf16(copyName_));
}

void StartReplacement::Place(FileHandle& file) {
    const std::string& path = file.Path();
    const FileStatus now = StatusOf(file.fd_.Get(), path);
    if (now.Size != source_.Size || now.ModifiedNs != source_.ModifiedNs) {
        throw Failure(errors::FileSystem, Source,
                      "Left as it is: " + path +
                          " was written by another program while the tag was being added.");
    }
    const nt::Opened copy = nt::OpenRelative(folder_.Fd(), Utf16(copyName_),
                                             DELETE | FILE_READ_ATTRIBUTES | FILE_WRITE_ATTRIBUTES,
                                             nt::ShareAll, FILE_OPEN, nt::FileOptions);
    if (!copy.Handle) FailStatus("Cannot replace", path, copy.Status);
    if (nt::IsLink(nt::TagOf(copy.Handle.Get()))) {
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
        (!nt::Attributes(copy.Handle.Get(), basic) ||
         !nt::SetAttributes(copy.Handle.Get(), (basic.FileAttributes | FILE_ATTRIBUTE_READONLY) &
                                                   ~static_cast<DWORD>(FILE_ATTRIBUTE_NORMAL)))) {
        Fail("Cannot change the mode of", path, ::GetLastError());
    }
}

}  // namespace korvalin
