#include <windows.h>
// After windows.h, which declares what it uses.
#include <shellapi.h>

#include <string>

#include "platform/trash.h"
#include "platform/win32.h"

namespace korvalin {

std::string MoveToTrash(const std::string& path) {
    // The shell takes a list that ends with an empty entry, and knows neither
    // the long "\\?\" form nor "/" as a separator.
    std::wstring from = Utf16(path);
    for (wchar_t& c : from) {
        if (c == L'/') c = L'\\';
    }
    if (from.empty()) return "empty path";
    from.append(2, L'\0');
    SHFILEOPSTRUCTW operation{};
    operation.wFunc = FO_DELETE;
    operation.pFrom = from.c_str();
    // To the recycle bin, without asking, showing or reporting anything.
    operation.fFlags = FOF_ALLOWUNDO | FOF_NOCONFIRMATION | FOF_SILENT | FOF_NOERRORUI;
    const int result = ::SHFileOperationW(&operation);
    if (result != 0)
        return "the shell's file operation failed (code " + std::to_string(result) + ")";
    if (operation.fAnyOperationsAborted) return "the shell's file operation was cancelled";
    return {};
}

}  // namespace korvalin
