#include <windows.h>

#include <string>

#include "support/without_root_rights.h"

namespace korvalin::test {

namespace {

// Whether a read-only file refuses to be opened for writing. It does on
// Windows for every user, administrators included; Wine run by root lets
// root's rights through, as the read-only attribute is only a mode there.
bool ReadOnlyHolds() {
    wchar_t folder[MAX_PATH + 1] = {};
    wchar_t path[MAX_PATH + 1] = {};
    if (::GetTempPathW(MAX_PATH + 1, folder) == 0 ||
        ::GetTempFileNameW(folder, L"kro", 0, path) == 0) {
        return false;
    }
    bool holds = false;
    if (::SetFileAttributesW(path, FILE_ATTRIBUTE_READONLY)) {
        const HANDLE file = ::CreateFileW(path, GENERIC_WRITE, 0, nullptr, OPEN_EXISTING,
                                          FILE_ATTRIBUTE_NORMAL, nullptr);
        holds = file == INVALID_HANDLE_VALUE;
        if (!holds) ::CloseHandle(file);
    }
    ::SetFileAttributesW(path, FILE_ATTRIBUTE_NORMAL);
    ::DeleteFileW(path);
    return holds;
}

}  // namespace

// Windows has no root whose rights could be given up: rights are limited
// when the read-only attribute (what chmod without write permission sets)
// holds, and nothing is dropped.
WithoutRootRights::WithoutRootRights() : active_(ReadOnlyHolds()) {}

WithoutRootRights::~WithoutRootRights() = default;

}  // namespace korvalin::test
