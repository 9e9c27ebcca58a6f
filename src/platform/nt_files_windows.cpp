/*
 * Opens, inspects, renames, deletes, reads and writes Windows files through handles. OpenRelative
 * is the way in: it checks the name, then asks the native call for a handle, and the link checks
 * and the removal build on it. Opening and renaming hand back the native status, while the Win32
 * calls leave their cause in GetLastError. The transfers expect a handle for synchronous input and
 * output, which is the kind OpenRelative makes.
 */
#include <algorithm>
#include <cstring>
#include <vector>

#include "platform/nt_files.h"
#include "platform/win32.h"

// Not declared by every winternl.h.
extern "C" NTSTATUS NTAPI NtQueryDirectoryFile(HANDLE, HANDLE, PVOID, PVOID, PIO_STATUS_BLOCK,
                                               PVOID, ULONG, FILE_INFORMATION_CLASS, BOOLEAN,
                                               PUNICODE_STRING, BOOLEAN);

namespace korvalin::nt {

namespace {

// A name of a folder's own entry: no separator, no stream, no dots alone. The
// native calls would take "a\b" as a path and "a:b" as a stream of "a".
bool IsPlainName(std::wstring_view name) {
    // An empty name is not plain either; OpenRelative tests for it separately, since there it
    // stands for the folder itself.
    return !name.empty() && name != L"." && name != L".." &&
           name.find_first_of(L"\\/:") == std::wstring_view::npos;
}

}  // namespace

bool IsLinkTag(DWORD tag) {
    constexpr DWORD LinuxSubsystemLink = 0xA000001D;
    return tag == IO_REPARSE_TAG_SYMLINK || tag == IO_REPARSE_TAG_MOUNT_POINT ||
           tag == LinuxSubsystemLink || tag == 0;
}

Opened OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, ULONG attributes) {
    Opened opened;
    if (!name.empty() && !IsPlainName(name)) {
        opened.Status = StatusObjectNameInvalid;
        return opened;
    }
    UNICODE_STRING unicodeName{};
    unicodeName.Buffer = const_cast<wchar_t*>(name.c_str());
    // The length counts bytes, not characters, and leaves out the terminator: "abc" gives 6. The
    // buffer is borrowed from `name`, which outlives the call.
    unicodeName.Length = static_cast<USHORT>(name.size() * sizeof(wchar_t));
    unicodeName.MaximumLength = unicodeName.Length;
    OBJECT_ATTRIBUTES object{};
    // Names compare as Win32 compares them: ignoring case.
    InitializeObjectAttributes(&object, &unicodeName, OBJ_CASE_INSENSITIVE, folder, nullptr);
    IO_STATUS_BLOCK io{};
    HANDLE handle = nullptr;
    // FILE_SYNCHRONOUS_IO_NONALERT needs SYNCHRONIZE among the access rights, or the native call
    // refuses it. Together they make later reads and writes on the handle wait until they are
    // done.
    opened.Status =
        ::NtCreateFile(&handle, access | SYNCHRONIZE, &object, &io, nullptr, attributes, share,
                       disposition, options | FILE_SYNCHRONOUS_IO_NONALERT, nullptr, 0);
    // Negative statuses are warnings and errors; with one of those the handle stays empty and the
    // status tells why.
    if (opened.Status >= 0) opened.Handle = UniqueHandle(handle);
    return opened;
}

FILE_ATTRIBUTE_TAG_INFO TagOf(HANDLE handle) {
    FILE_ATTRIBUTE_TAG_INFO tag{};
    if (::GetFileInformationByHandleEx(handle, FileAttributeTagInfo, &tag, sizeof tag) == 0) {
        // The failure is marked in the result itself. INVALID_FILE_ATTRIBUTES has every bit set,
        // the reparse bit included, so IsLink and IsOtherReparsePoint have to rule it out first;
        // otherwise the zero tag would pass for a link.
        tag.FileAttributes = INVALID_FILE_ATTRIBUTES;
    }
    return tag;
}

bool IsLink(const FILE_ATTRIBUTE_TAG_INFO& tag) {
    return tag.FileAttributes != INVALID_FILE_ATTRIBUTES &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && IsLinkTag(tag.ReparseTag);
}

// Not the opposite of IsLink: a plain file, or attributes that could not be read, answer false to
// both.
bool IsOtherReparsePoint(const FILE_ATTRIBUTE_TAG_INFO& tag) {
    return tag.FileAttributes != INVALID_FILE_ATTRIBUTES &&
           (tag.FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 && !IsLinkTag(tag.ReparseTag);
}

bool EntryIsLink(HANDLE folder, const std::wstring& name) {
    // FILE_OPEN_REPARSE_POINT opens the link and not its target. No option asks for a file or a
    // folder, so both kinds of entry open. An entry that cannot be opened answers false, the same
    // as one that is no link.
    const Opened entry = OpenRelative(folder, name, FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN,
                                      FILE_OPEN_REPARSE_POINT | FILE_OPEN_FOR_BACKUP_INTENT);
    return entry.Handle && IsLink(TagOf(entry.Handle.Get()));
}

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
    // The first TRUE asks for a single entry, the last one starts the scan from the beginning. A
    // name that the folder does not list gives a negative status and so counts as no link.
    if (::NtQueryDirectoryFile(listing.Handle.Get(), nullptr, nullptr, nullptr, &io, buffer.data(),
                               static_cast<ULONG>(buffer.size()), IdBothDirectoryInformation, TRUE,
                               &mask, TRUE) < 0) {
        return false;
    }
    const auto* info = reinterpret_cast<const FILE_ID_BOTH_DIR_INFO*>(buffer.data());
    // In a listing, EaSize holds the reparse tag when the entry is a reparse point and the size of
    // its extended attributes otherwise. The attribute bit has to be tested first, as an ordinary
    // file with a size of 0 would pass for a link.
    return (info->FileAttributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0 &&
           IsLinkTag(static_cast<DWORD>(info->EaSize));
}

std::optional<std::string> FinalPath(HANDLE handle) {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetFinalPathNameByHandleW(handle, path.data(), static_cast<DWORD>(path.size()),
                                        FILE_NAME_NORMALIZED | VOLUME_NAME_DOS);
        if (length == 0) return std::nullopt;
        // On success the length leaves out the terminator and so is below the buffer's size; when
        // the buffer is too small it is the size needed, terminator included. For a path of 300
        // characters the first call, with room for 260, gives 301; the second, with room for 301,
        // gives 300 and ends the loop.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(length);
    }
    if (path.starts_with(LR"(\\?\UNC\)")) {
        // "\\?\UNC\server\share" becomes "\\server\share". This prefix has to be tested before the
        // shorter one, which matches it too and would leave "UNC\server\share".
        path.replace(0, 8, LR"(\\)");
    } else if (path.starts_with(LR"(\\?\)")) {
        path.erase(0, 4);
    }
    return Utf8(path);
}

NTSTATUS RenameInto(HANDLE file, HANDLE folder, const std::wstring& name, bool replace) {
    // The layout the native call reads. The name starts in the one-element array and runs on into
    // the rest of the buffer.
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
    // Room for the fixed part, the name and one zero character, which the vector's zero filling
    // provides. FileNameLength leaves that character out: "ab" counts 4 bytes.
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
        // These four statuses are taken to mean that the newer class or its flags are not offered,
        // and lead on to the older one. Success, or another failure such as a sharing violation,
        // is final.
        if (status != StatusInvalidInfoClass && status != StatusInvalidParameter &&
            status != StatusNotImplemented && status != StatusNotSupported) {
            return status;
        }
    }
    // Set afresh, so that the PosixSemantics bit of the first try does not reach the older class.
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

bool RemoveEntry(HANDLE folder, const std::wstring& name) {
    const Opened entry =
        OpenRelative(folder, name, DELETE | FILE_READ_ATTRIBUTES, ShareAll, FILE_OPEN, FileOptions);
    // The link test and the deletion use the same handle, so the entry tested is the entry deleted
    // even if the name is given to another file in between.
    return entry.Handle && !IsLink(TagOf(entry.Handle.Get())) && MarkDeleted(entry.Handle.Get());
}

bool Attributes(HANDLE handle, FILE_BASIC_INFO& basic) {
    return ::GetFileInformationByHandleEx(handle, FileBasicInfo, &basic, sizeof basic) != 0;
}

bool SetAttributes(HANDLE handle, DWORD attributes) {
    FILE_BASIC_INFO basic{};
    // Zero attributes mean "unchanged" to this call, so clearing them all has to be asked for as
    // FILE_ATTRIBUTE_NORMAL.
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
        // The view shrinks as the offset grows, so both stay at the first byte not yet written:
        // after 4 of 10 bytes at offset 100, 6 remain for offset 104.
        bytes.remove_prefix(done);
        offset += done;
    }
    return true;
}

std::optional<std::size_t> ReadAllAt(HANDLE handle, std::uint64_t offset, char* into,
                                     std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        OVERLAPPED at{};
        at.Offset = static_cast<DWORD>(offset + done);
        // The sum is made in 64 bits before it is split, so a read that passes 4 GiB carries into
        // OffsetHigh.
        at.OffsetHigh = static_cast<DWORD>((offset + done) >> 32);
        const auto want = static_cast<DWORD>(std::min<std::size_t>(size - done, 1 << 30));
        DWORD got = 0;
        if (::ReadFile(handle, into + done, want, &got, &at) == 0) {
            // Meeting the end is no failure: with 7 bytes left and 10 asked for, the first turn
            // gets 7, the next one stops, and the result is 7.
            if (::GetLastError() == ERROR_HANDLE_EOF) break;
            return std::nullopt;
        }
        if (got == 0) break;
        done += got;
    }
    return done;
}

}  // namespace korvalin::nt
