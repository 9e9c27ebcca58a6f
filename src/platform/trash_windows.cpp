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
    // Where the drive has no recycle bin (a network share, most memory
    // cards), the shell deletes for good what it was asked to recycle, and
    // says nothing of it: the file is better left where it is.
    const std::size_t separator = from.rfind(L'\\');
    const std::wstring folder =
        separator == std::wstring::npos ? L"." : from.substr(0, separator + 1);
    SHQUERYRBINFO bin{};
    bin.cbSize = sizeof bin;
    if (FAILED(::SHQueryRecycleBinW(folder.c_str(), &bin))) {
        return "there is no recycle bin for " + Utf8(folder);
    }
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
