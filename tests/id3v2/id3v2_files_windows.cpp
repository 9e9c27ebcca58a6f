/*
 * Does the same work through Win32 handles. The queries go through InformationOf, which opens the
 * entry, copies its data and closes it again; setting the time opens it with the right to write
 * attributes. Failed calls throw.
 */
#include <windows.h>

#include <stdexcept>

#include "id3v2/id3v2_files.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"

namespace korvalin::test {

namespace {

// FILETIME counts 100 ns from 1601; the tests count seconds from 1970.
constexpr std::int64_t TicksPerSecond = 10'000'000;
// The 11,644,473,600 seconds between the two starting points, times TicksPerSecond.
constexpr std::int64_t TicksBefore1970 = 116'444'736'000'000'000;

// Sharing everything lets the entry be opened beside handles that read, write or delete it. The
// flags admit directories and open a link itself rather than its target.
UniqueHandle OpenEntry(const std::string& path, DWORD access) {
    UniqueHandle handle(::CreateFileW(
        ApiPath(path).c_str(), access, FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
        nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS | FILE_FLAG_OPEN_REPARSE_POINT,
        nullptr));
    if (!handle) throw std::runtime_error("cannot open " + path);
    return handle;
}

BY_HANDLE_FILE_INFORMATION InformationOf(const std::string& path) {
    const UniqueHandle handle = OpenEntry(path, FILE_READ_ATTRIBUTES);
    BY_HANDLE_FILE_INFORMATION info{};
    if (!::GetFileInformationByHandle(handle.Get(), &info)) {
        throw std::runtime_error("cannot look at " + path);
    }
    return info;
}

}  // namespace

std::uint64_t FileNumberOf(const std::string& path) {
    const BY_HANDLE_FILE_INFORMATION info = InformationOf(path);
    // Widened before the shift, since moving a 32-bit value by 32 bits is undefined.
    return (static_cast<std::uint64_t>(info.nFileIndexHigh) << 32) | info.nFileIndexLow;
}

std::int64_t ModifiedSecondsOf(const std::string& path) {
    const FILETIME time = InformationOf(path).ftLastWriteTime;
    const std::int64_t ticks = static_cast<std::int64_t>(
        (static_cast<std::uint64_t>(time.dwHighDateTime) << 32) | time.dwLowDateTime);
    // The division drops fractions of a second.
    return (ticks - TicksBefore1970) / TicksPerSecond;
}

void SetModifiedSeconds(const std::string& path, std::int64_t seconds) {
    const auto ticks = static_cast<std::uint64_t>(seconds * TicksPerSecond + TicksBefore1970);
    // FILETIME takes the low half first; the cast to DWORD cuts off the upper bits.
    const FILETIME time{static_cast<DWORD>(ticks), static_cast<DWORD>(ticks >> 32)};
    const UniqueHandle handle = OpenEntry(path, FILE_WRITE_ATTRIBUTES);
    // The null pointer leaves the creation time as it is.
    if (!::SetFileTime(handle.Get(), nullptr, &time, &time)) {
        throw std::runtime_error("cannot set the time of " + path);
    }
}

void MakeReadOnly(const std::string& path) {
    // Replaces the whole set of attributes, so others the file had are cleared.
    if (!::SetFileAttributesW(ApiPath(path).c_str(), FILE_ATTRIBUTE_READONLY)) {
        throw std::runtime_error("cannot make " + path + " read-only");
    }
}

}  // namespace korvalin::test
