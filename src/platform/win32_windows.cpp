/*
 * Converts text and paths between the program's UTF-8 and the UTF-16 of the Windows API, closes
 * handles and turns Win32 error codes into Failures. ApiPath builds on Utf16 and resolves dot
 * names itself before it adds the long-path prefix. WindowsFailure goes the other way, passing the
 * system's message through Utf8. The functions share no state, and the error code is passed in, so
 * callers must fetch it before another API call changes it.
 */
#include <windows.h>

#include <algorithm>

#include "platform/unique_handle.h"
#include "platform/win32.h"

namespace korvalin {

bool UniqueHandle::Close() noexcept {
    // The member is emptied first, so a second Close or the destructor finds nothing to close. An
    // empty handle counts as success.
    const Native handle = std::exchange(handle_, Invalid());
    return !Valid(handle) || ::CloseHandle(handle) != 0;
}

std::wstring Utf16(std::string_view utf8) {
    // MultiByteToWideChar treats a length of 0 as an error, so empty text is answered here.
    if (utf8.empty()) return {};
    const int size = static_cast<int>(utf8.size());
    // The first call only measures and the second fills the buffer. As the size is passed
    // explicitly, no terminator is counted: the two bytes of "é" give a length of 1.
    std::wstring wide(::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, nullptr, 0), L'\0');
    ::MultiByteToWideChar(CP_UTF8, 0, utf8.data(), size, wide.data(),
                          static_cast<int>(wide.size()));
    return wide;
}

std::string Utf8(std::wstring_view utf16) {
    if (utf16.empty()) return {};
    const int size = static_cast<int>(utf16.size());
    // Measured and then filled, as in Utf16; one UTF-16 unit can need up to three bytes, as "€"
    // does.
    std::string text(
        ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, nullptr, 0, nullptr, nullptr), '\0');
    ::WideCharToMultiByte(CP_UTF8, 0, utf16.data(), size, text.data(),
                          static_cast<int>(text.size()), nullptr, nullptr);
    return text;
}

namespace {

// `rest` with "." and ".." taken out by their names alone, appended to
// `result`: the "\\?\" form hands every name to the file system as it is,
// which knows neither. Other names keep their trailing dots and spaces.
void AppendWithoutDots(std::wstring_view rest, std::wstring& result) {
    // What `result` holds on entry is the prefix, which ".." must never shorten.
    const std::size_t root = result.size();
    while (!rest.empty()) {
        // For the last name find gives npos, which min turns into the length of what is left.
        const std::size_t end = std::min(rest.find(L'\\'), rest.size());
        const std::wstring_view name = rest.substr(0, end);
        rest.remove_prefix(std::min(end + 1, rest.size()));
        if (name.empty() || name == L".") continue;
        if (name == L"..") {
            // Cuts the last name together with its separator. After "\\?\C:\a" the last backslash
            // belongs to the prefix, so the cut stops at `root`. "C:\a\.\b\..\c" thus ends as
            // "\\?\C:\a\c".
            const std::size_t last = result.rfind(L'\\');
            result.resize(last == std::wstring::npos || last < root ? root : last);
            continue;
        }
        // The prefix already ends in a backslash, so only later names need one in front.
        if (result.size() > root) result += L'\\';
        result += name;
    }
}

}  // namespace

std::wstring ApiPath(std::string_view path) {
    std::wstring wide = Utf16(path);
    for (wchar_t& c : wide) {
        if (c == L'/') c = L'\\';
    }
    // Must come before the network test below, since these forms begin with two backslashes as
    // well and would be given a second prefix.
    if (wide.starts_with(LR"(\\?\)") || wide.starts_with(LR"(\\.\)")) return wide;
    std::wstring result;
    if (wide.size() >= 3 && wide[1] == L':' && wide[2] == L'\\') {
        result = LR"(\\?\)" + wide.substr(0, 3);
        AppendWithoutDots(std::wstring_view(wide).substr(3), result);
        return result;
    }
    // "\\server\share\x" loses its two leading backslashes and becomes "\\?\UNC\server\share\x".
    if (wide.starts_with(LR"(\\)")) {
        result = LR"(\\?\UNC\)";
        AppendWithoutDots(std::wstring_view(wide).substr(2), result);
        return result;
    }
    // Relative paths end here, and so do drive-relative ones such as "C:x", which have no
    // backslash after the colon.
    return wide;
}

Failure WindowsFailure(const std::string& source, const std::string& what, const std::string& path,
                       unsigned long error) {
    std::int32_t number = errors::FileSystem;
    switch (error) {
        case ERROR_FILE_NOT_FOUND:
            number = errors::FileNotFound;
            break;
        case ERROR_ACCESS_DENIED:
        case ERROR_SHARING_VIOLATION:
        case ERROR_LOCK_VIOLATION:
        case ERROR_WRITE_PROTECT:
            number = errors::PermissionDenied;
            break;
        case ERROR_PATH_NOT_FOUND:
        case ERROR_DIRECTORY:
            number = errors::PathNotFound;
            break;
        default:
            break;
    }
    wchar_t* message = nullptr;
    // The system allocates the message, hence the LocalFree below; on failure the pointer stays
    // null, which LocalFree accepts. IGNORE_INSERTS is needed because no arguments are supplied
    // for placeholders in the text.
    const DWORD length = ::FormatMessageW(
        FORMAT_MESSAGE_ALLOCATE_BUFFER | FORMAT_MESSAGE_FROM_SYSTEM | FORMAT_MESSAGE_IGNORE_INSERTS,
        nullptr, error, 0, reinterpret_cast<wchar_t*>(&message), 0, nullptr);
    std::string text =
        length == 0 ? "error " + std::to_string(error) : Utf8(std::wstring_view(message, length));
    ::LocalFree(message);
    // System messages usually end in a full stop and a line break; "Access is denied.\r\n" becomes
    // "Access is denied".
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r' || text.back() == '.')) {
        text.pop_back();
    }
    return Failure(number, source, what + " " + path + ": " + text);
}

}  // namespace korvalin
