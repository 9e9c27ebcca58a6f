#include <windows.h>

#include "platform/app_files.h"
#include "platform/executable_path.h"
#include "platform/win32.h"

namespace korvalin {

// A copy of the program is used where it lies, on a stick or in a folder of
// the user's choosing, and keeps its files beside itself wherever that is.
bool IsInstalled() { return false; }

std::string LogFolderPath() { return ExecutableFolder(); }

std::string SettingsFolderPath() { return ExecutableFolder(); }

void MakePrivateFolder(const std::string& folder) {
    // Each level from the top; one that exists already, or that cannot be
    // made, is passed over. The folder takes the rights of the folder it is
    // made in, which on Windows decide who may use it.
    for (std::size_t separator = 0; separator != std::string::npos;) {
        separator = folder.find_first_of("\\/", separator + 1);
        ::CreateDirectoryW(ApiPath(folder.substr(0, separator)).c_str(), nullptr);
    }
}

}  // namespace korvalin
