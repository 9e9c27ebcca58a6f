#pragma once

#include <windows.h>
// After windows.h, which it needs: the native calls that open a name relative
// to an open folder.
#include <winternl.h>

#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

#include "platform/unique_handle.h"

// The native layer under the Windows file access: entries opened by name
// relative to an open folder handle, never by a path looked up again, and
// looked at, renamed, removed, read and written through their handles.
// Nothing here throws: each call answers with an NTSTATUS, a flag (false with
// GetLastError set) or nothing, and the caller says what failed.
namespace korvalin::nt {

// The NTSTATUS values the file access tells apart.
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

constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;
// A regular file, and a link as the link itself, never what it leads to.
constexpr ULONG FileOptions = FILE_NON_DIRECTORY_FILE | FILE_OPEN_REPARSE_POINT;

// Symbolic links, junctions and the links of the Linux subsystem lead
// elsewhere: links. So does a reparse point whose tag is not told (no tag is
// zero; Wine shows a link to a folder so). Other reparse points (cloud
// placeholders, deduplicated files) are the file or folder they show.
bool IsLinkTag(DWORD tag);

// An entry opened by OpenRelative: its handle, or none and the status why.
struct Opened {
    UniqueHandle Handle;
    NTSTATUS Status = 0;
};

// Opens the entry `name` of the open folder `folder` (or, with an empty name,
// the folder itself) without looking anything up by path. A name that is no
// plain name of the folder's own entry (a separator, a stream, dots alone) is
// refused as invalid.
Opened OpenRelative(HANDLE folder, const std::wstring& name, ACCESS_MASK access, ULONG share,
                    ULONG disposition, ULONG options, ULONG attributes = 0);

// The attributes and, for a reparse point, its tag; INVALID_FILE_ATTRIBUTES
// when they cannot be read.
FILE_ATTRIBUTE_TAG_INFO TagOf(HANDLE handle);

bool IsLink(const FILE_ATTRIBUTE_TAG_INFO& tag);
bool IsOtherReparsePoint(const FILE_ATTRIBUTE_TAG_INFO& tag);

// Whether the entry `name` itself is a symbolic link or a junction.
bool EntryIsLink(HANDLE folder, const std::wstring& name);

// Whether the folder's listing shows its entry `name` as a link. Windows
// says so of the opened entry itself too; Wine opens a link made outside
// Windows as what it leads to and shows it only in the listing.
bool ListedAsLink(HANDLE folder, const std::wstring& name);

// Where an open handle leads, by the system's own account, in the usual form
// ("C:\..." or "\\server\share\...").
std::optional<std::string> FinalPath(HANDLE handle);

// Renames the open file `file` to `name` in the open folder `folder`. With
// `replace`, an existing file of that name is replaced: the way that also
// replaces a file another program holds open (POSIX semantics, Windows 10)
// first, the older way where it is not offered.
NTSTATUS RenameInto(HANDLE file, HANDLE folder, const std::wstring& name, bool replace);

// Marks the open entry to be deleted once its last handle is closed.
bool MarkDeleted(HANDLE handle);

// Removes the regular file `name` of `folder`, never a link or a folder.
bool RemoveEntry(HANDLE folder, const std::wstring& name);

bool Attributes(HANDLE handle, FILE_BASIC_INFO& basic);

// Sets the attributes, leaving the times as they are (zero: unchanged).
bool SetAttributes(HANDLE handle, DWORD attributes);

// Writes all of `bytes` at `offset`; a write that takes nothing fails as
// ERROR_DISK_FULL.
bool WriteAllAt(HANDLE handle, std::uint64_t offset, std::string_view bytes);

// Reads up to `size` bytes at `offset`, fewer only at the end; nothing, with
// GetLastError set, when reading fails.
std::optional<std::size_t> ReadAllAt(HANDLE handle, std::uint64_t offset, char* into,
                                     std::size_t size);

}  // namespace korvalin::nt
