#include <windows.h>

#include "platform/record_file.h"
#include "platform/win32.h"

namespace korvalin {

namespace {

// Others may read, write, rename and remove a record while it is open, as on
// POSIX systems: a run removes or replaces the record another holds open.
constexpr DWORD ShareAll = FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE;

// Where a record's lock lies: far beyond any byte a record holds, because a
// lock on Windows also keeps other handles from reading and writing the
// bytes it covers.
constexpr DWORD LockOffsetHigh = 0x40000000;

}  // namespace

UniqueHandle OpenOwnRecord(const std::string& path, RecordAccess access) {
    const DWORD rights = access == RecordAccess::Read ? GENERIC_READ : GENERIC_READ | GENERIC_WRITE;
    UniqueHandle handle(::CreateFileW(ApiPath(path).c_str(), rights, ShareAll, nullptr,
                                      OPEN_EXISTING, FILE_FLAG_OPEN_REPARSE_POINT, nullptr));
    BY_HANDLE_FILE_INFORMATION information{};
    if (!handle || ::GetFileType(handle.Get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(handle.Get(), &information) ||
        (information.dwFileAttributes &
         (FILE_ATTRIBUTE_DIRECTORY | FILE_ATTRIBUTE_REPARSE_POINT)) != 0 ||
        information.nNumberOfLinks != 1) {
        return {};
    }
    return handle;
}

UniqueHandle CreateNewRecord(const std::string& path) {
    // CREATE_NEW fails on anything there, a symbolic link included.
    return UniqueHandle(::CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE, ShareAll,
                                      nullptr, CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
}

bool LockRecord(HANDLE handle, bool wait) {
    OVERLAPPED at{};
    at.OffsetHigh = LockOffsetHigh;
    const DWORD flags = LOCKFILE_EXCLUSIVE_LOCK | (wait ? 0 : LOCKFILE_FAIL_IMMEDIATELY);
    return ::LockFileEx(handle, flags, 0, 1, 0, &at) != 0;
}

bool RenameRecord(const std::string& from, const std::string& to) {
    return ::MoveFileExW(ApiPath(from).c_str(), ApiPath(to).c_str(),
                         MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH) != 0;
}

bool RemoveRecord(const std::string& path) {
    if (::DeleteFileW(ApiPath(path).c_str())) return true;
    const DWORD error = ::GetLastError();
    return error == ERROR_FILE_NOT_FOUND || error == ERROR_PATH_NOT_FOUND;
}

bool IsRemovedRecord(HANDLE handle) {
    FILE_STANDARD_INFO information{};
    if (!::GetFileInformationByHandleEx(handle, FileStandardInfo, &information,
                                        sizeof information)) {
        return true;
    }
    return information.DeletePending || information.NumberOfLinks == 0;
}

bool IsOwnPrivateFolder(const FolderHandle& folder) {
    const DWORD attributes = ::GetFileAttributesW(ApiPath(folder.Path()).c_str());
    return attributes != INVALID_FILE_ATTRIBUTES && (attributes & FILE_ATTRIBUTE_DIRECTORY) != 0 &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) == 0;
}

}  // namespace korvalin
