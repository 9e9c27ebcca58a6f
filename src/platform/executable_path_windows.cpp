#include <windows.h>

#include <string_view>

#include "base/error.h"
#include "platform/executable_path.h"
#include "platform/win32.h"

namespace korvalin {

std::string ExecutablePath() {
    std::wstring path(MAX_PATH, L'\0');
    for (;;) {
        const DWORD length =
            ::GetModuleFileNameW(nullptr, path.data(), static_cast<DWORD>(path.size()));
        if (length == 0) {
            throw WindowsFailure("ExecutablePath", "Cannot read", "the executable's path",
                                 ::GetLastError());
        }
        // A path that fills the buffer has been cut: ask again with a larger one.
        if (length < path.size()) {
            path.resize(length);
            break;
        }
        path.resize(path.size() * 2);
    }
    // The long form, when the program was started by one, is for the API
    // only; the program shows and joins paths in their ordinary form.
    std::wstring_view shown = path;
    if (shown.starts_with(LR"(\\?\UNC\)")) {
        return R"(\\)" + Utf8(shown.substr(8));
    }
    if (shown.starts_with(LR"(\\?\)")) shown.remove_prefix(4);
    return Utf8(shown);
}

}  // namespace korvalin
