#include <windows.h>
// After windows.h, which they need.
#include <aclapi.h>

#include <algorithm>
#include <vector>

#include "platform/copy_keeping_metadata.h"

namespace korvalin {

namespace {

// What FileBasicInfo may set: the attributes a file's content does not decide.
constexpr DWORD SettableAttributes = FILE_ATTRIBUTE_READONLY | FILE_ATTRIBUTE_HIDDEN |
                                     FILE_ATTRIBUTE_SYSTEM | FILE_ATTRIBUTE_ARCHIVE |
                                     FILE_ATTRIBUTE_NOT_CONTENT_INDEXED | FILE_ATTRIBUTE_TEMPORARY |
                                     FILE_ATTRIBUTE_OFFLINE;

bool SetEnd(HANDLE file, std::uint64_t size) {
    FILE_END_OF_FILE_INFO end{};
    end.EndOfFile.QuadPart = static_cast<LONGLONG>(size);
    return ::SetFileInformationByHandle(file, FileEndOfFileInfo, &end, sizeof end) != 0;
}

OVERLAPPED At(std::uint64_t offset) {
    OVERLAPPED at{};
    at.Offset = static_cast<DWORD>(offset);
    at.OffsetHigh = static_cast<DWORD>(offset >> 32);
    return at;
}

// Whether the access list says more than the folder hands down to every new
// file in it: an entry of its own, or inheritance switched off.
bool DaclOfItsOwn(PSECURITY_DESCRIPTOR descriptor, PACL dacl) {
    SECURITY_DESCRIPTOR_CONTROL control = 0;
    DWORD revision = 0;
    if (::GetSecurityDescriptorControl(descriptor, &control, &revision) == 0) return true;
    if ((control & SE_DACL_PROTECTED) != 0 || dacl == nullptr) return true;
    for (DWORD i = 0; i < dacl->AceCount; ++i) {
        void* ace = nullptr;
        if (::GetAce(dacl, i, &ace) == 0) return true;
        if ((static_cast<ACE_HEADER*>(ace)->AceFlags & INHERITED_ACE) == 0) return true;
    }
    return false;
}

}  // namespace

std::uint64_t FileSystemBlockSize(OsHandle::Native) {
    // Only the alignment of a copy's tail asks for it here (there is no block
    // insert and no block sharing on Windows); NTFS's usual cluster does.
    return 4096;
}

bool CopyFileTail(OsHandle::Native from, std::uint64_t fromOffset, OsHandle::Native to,
                  std::uint64_t toOffset) {
    LARGE_INTEGER size{};
    if (::GetFileSizeEx(from, &size) == 0) return false;
    const auto end = static_cast<std::uint64_t>(size.QuadPart);
    if (fromOffset > end) {
        ::SetLastError(ERROR_INVALID_PARAMETER);
        return false;
    }
    // The whole length first: one allocation instead of one per write.
    if (!SetEnd(to, toOffset + (end - fromOffset))) return false;
    constexpr DWORD BufferSize = 256 * 1024;
    std::vector<char> buffer(BufferSize);
    for (std::uint64_t at = fromOffset; at < end;) {
        const auto want = static_cast<DWORD>(std::min<std::uint64_t>(end - at, BufferSize));
        DWORD got = 0;
        OVERLAPPED readAt = At(at);
        if (::ReadFile(from, buffer.data(), want, &got, &readAt) == 0) {
            if (::GetLastError() != ERROR_HANDLE_EOF) return false;
            got = 0;
        }
        if (got == 0) {
            // Shorter than it was measured: another program cut it meanwhile.
            ::SetLastError(ERROR_HANDLE_EOF);
            return false;
        }
        for (DWORD written = 0; written < got;) {
            DWORD done = 0;
            OVERLAPPED writeAt = At(toOffset + (at - fromOffset) + written);
            if (::WriteFile(to, buffer.data() + written, got - written, &done, &writeAt) == 0) {
                return false;
            }
            if (done == 0) {
                ::SetLastError(ERROR_DISK_FULL);
                return false;
            }
            written += done;
        }
        at += got;
    }
    return true;
}

bool CopyExtendedAttributes(OsHandle::Native from, OsHandle::Native to) {
    FILE_BASIC_INFO basic{};
    if (::GetFileInformationByHandleEx(from, FileBasicInfo, &basic, sizeof basic) == 0) {
        return false;
    }
    FILE_BASIC_INFO carried{};
    carried.CreationTime = basic.CreationTime;
    // Read-only is the caller's to put back: a read-only copy could be neither
    // written nor removed.
    carried.FileAttributes = basic.FileAttributes & SettableAttributes & ~FILE_ATTRIBUTE_READONLY;
    if (carried.FileAttributes == 0) carried.FileAttributes = FILE_ATTRIBUTE_NORMAL;
    if (::SetFileInformationByHandle(to, FileBasicInfo, &carried, sizeof carried) == 0) {
        return false;
    }

    PSECURITY_DESCRIPTOR descriptor = nullptr;
    PACL dacl = nullptr;
    const DWORD got = ::GetSecurityInfo(from, SE_FILE_OBJECT, DACL_SECURITY_INFORMATION, nullptr,
                                        nullptr, &dacl, nullptr, &descriptor);
    if (got != ERROR_SUCCESS) {
        ::SetLastError(got);
        return false;
    }
    DWORD result = ERROR_SUCCESS;
    // A list that is all inherited the copy has already: it was made in the
    // same folder.
    if (DaclOfItsOwn(descriptor, dacl)) {
        SECURITY_DESCRIPTOR_CONTROL control = 0;
        DWORD revision = 0;
        ::GetSecurityDescriptorControl(descriptor, &control, &revision);
        const SECURITY_INFORMATION what =
            DACL_SECURITY_INFORMATION |
            ((control & SE_DACL_PROTECTED) != 0 ? PROTECTED_DACL_SECURITY_INFORMATION
                                                : UNPROTECTED_DACL_SECURITY_INFORMATION);
        result = ::SetSecurityInfo(to, SE_FILE_OBJECT, what, nullptr, nullptr, dacl, nullptr);
    }
    ::LocalFree(descriptor);
    if (result != ERROR_SUCCESS) {
        ::SetLastError(result);
        return false;
    }
    return true;
}

}  // namespace korvalin
