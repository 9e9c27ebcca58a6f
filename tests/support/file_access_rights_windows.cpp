/*
 * Sets and reports file access through the Windows file attributes, giving texts that tests can
 * compare with the two constants.
 */
#include <windows.h>

#include <stdexcept>
#include <string>

#include "platform/win32.h"
#include "support/file_access_rights.h"

namespace korvalin::test {

const char* const ReadOnlyAccess = "read-only";
const char* const NormalAccess = "normal";

namespace {

// Reads the attributes first and adds to them, because SetFileAttributesW replaces the whole set:
// hiding a read-only file leaves it read-only.
void AddAttributes(const std::string& path, DWORD added) {
    const std::wstring api = ApiPath(path);
    const DWORD attributes = ::GetFileAttributesW(api.c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES ||
        !::SetFileAttributesW(api.c_str(), attributes | added)) {
        throw std::runtime_error("cannot set the attributes of " + path + ": error " +
                                 std::to_string(::GetLastError()));
    }
}

}  // namespace

void MakeReadOnly(const std::string& path) { AddAttributes(path, FILE_ATTRIBUTE_READONLY); }

void MakeHidden(const std::string& path) { AddAttributes(path, FILE_ATTRIBUTE_HIDDEN); }

std::string AccessOf(const std::string& path) {
    const DWORD attributes = ::GetFileAttributesW(ApiPath(path).c_str());
    if (attributes == INVALID_FILE_ATTRIBUTES) return "missing";
    // The order of the parts is fixed, so a file with both attributes always gives "read-only
    // hidden".
    std::string text = (attributes & FILE_ATTRIBUTE_READONLY) != 0 ? "read-only" : "normal";
    if ((attributes & FILE_ATTRIBUTE_HIDDEN) != 0) text += " hidden";
    if ((attributes & FILE_ATTRIBUTE_SYSTEM) != 0) text += " system";
    return text;
}

}  // namespace korvalin::test
