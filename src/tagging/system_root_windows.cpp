#include <windows.h>

#include "base/path_functions.h"
#include "base/text.h"
#include "tagging/system_root.h"

namespace korvalin {

bool IsSystemRoot(std::string_view path) {
    // A real path may come in the long form "\\?\C:\".
    if (path.starts_with("\\\\?\\") && !path.starts_with("\\\\?\\UNC\\")) path.remove_prefix(4);
    if (path.size() != 3 || RootLength(path, WindowsStyle) != 3) return false;
    wchar_t windows[MAX_PATH + 1] = {};
    const UINT length = ::GetSystemWindowsDirectoryW(windows, MAX_PATH + 1);
    // Without an answer, every drive root is taken for the system's.
    if (length < 2 || length > MAX_PATH || windows[1] != L':') return true;
    const char drive[] = {static_cast<char>(windows[0]), 0};
    return ToLower(drive) == ToLower(path.substr(0, 1));
}

}  // namespace korvalin
