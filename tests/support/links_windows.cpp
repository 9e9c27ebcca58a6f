#include <windows.h>

#include <string>

#include "platform/win32.h"
#include "support/links.h"

namespace korvalin::test {

bool MakeLink(const std::string& target, const std::string& link, bool folder) {
    constexpr DWORD AllowUnprivileged = 0x2;  // developer mode, Windows 10 and later
    const DWORD flags = (folder ? SYMBOLIC_LINK_FLAG_DIRECTORY : 0) | AllowUnprivileged;
    const std::wstring from = ApiPath(link);
    const std::wstring to = ApiPath(target);
    // Older systems refuse the flag they do not know; they get a second try without it.
    if (::CreateSymbolicLinkW(from.c_str(), to.c_str(), flags) == 0) {
        ::CreateSymbolicLinkW(from.c_str(), to.c_str(), flags & ~AllowUnprivileged);
    }
    // What is there decides, not what the call answered.
    const DWORD attributes = ::GetFileAttributesW(from.c_str());
    return attributes != INVALID_FILE_ATTRIBUTES &&
           (attributes & FILE_ATTRIBUTE_REPARSE_POINT) != 0;
}

}  // namespace korvalin::test
