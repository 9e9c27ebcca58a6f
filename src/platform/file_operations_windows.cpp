#include <windows.h>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/file_operations.h"
#include "platform/random_letters.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"

namespace korvalin {

void CreateFolderPath(const std::string& path) {
    std::string native = path;
    for (char& c : native) {
        if (c == '/') c = '\\';
    }
    const std::vector<std::string> components =
        SplitText(WithoutTrailingSeparator(native), "\\", false);
    std::string current = components.front();
    for (std::size_t i = 1; i < components.size(); ++i) {
        current += '\\';
        current += components[i];
        // An existing level, or one that cannot be made (the server part of
        // a network path among them), is passed over: the caller learns of a
        // missing folder when it opens a file there.
        ::CreateDirectoryW(ApiPath(current).c_str(), nullptr);
    }
}

bool RemoveFile(const std::string& path) { return ::DeleteFileW(ApiPath(path).c_str()) != 0; }

std::string CreateTempFile(const std::string& prefix, const std::string& folder) {
    std::string directory = folder;
    if (directory.empty()) {
        std::wstring temporary(MAX_PATH + 1, L'\0');
        const DWORD length = ::GetTempPathW(static_cast<DWORD>(temporary.size()), temporary.data());
        if (length == 0 || length > temporary.size()) return {};
        temporary.resize(length);
        directory = Utf8(temporary);
    }
    // CREATE_NEW picks the name for good in the step that creates the file,
    // so no other process can take it in between; a name taken already is
    // followed by another.
    for (int attempt = 0; attempt < 100; ++attempt) {
        std::string name;
        try {
            name = WithTrailingSeparator(directory) + prefix + RandomLetters(6) + ".tmp";
        } catch (const Failure&) {
            return {};
        }
        const UniqueHandle file(::CreateFileW(ApiPath(name).c_str(), GENERIC_WRITE, 0, nullptr,
                                              CREATE_NEW, FILE_ATTRIBUTE_NORMAL, nullptr));
        if (file) return name;
        if (::GetLastError() != ERROR_FILE_EXISTS) return {};
    }
    return {};
}

}  // namespace korvalin
