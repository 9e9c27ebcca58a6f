#include <windows.h>

#include "base/error.h"
#include "platform/whole_file_io.h"
#include "platform/win32.h"

namespace korvalin {

UniqueHandle OpenLogForAppending(const std::string& path, const std::string& source) {
    // Appending alone (FILE_APPEND_DATA without FILE_WRITE_DATA) puts every
    // write at the end, as O_APPEND does; reading is there for LockFileEx.
    // Links are followed, as the log is the file the user named.
    UniqueHandle log(
        ::CreateFileW(ApiPath(path).c_str(),
                      FILE_READ_DATA | FILE_APPEND_DATA | FILE_READ_ATTRIBUTES | SYNCHRONIZE,
                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr, OPEN_ALWAYS,
                      FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!log) throw WindowsFailure(source, "Cannot open", path, ::GetLastError());
    // A device (NUL, CON, a printer port) or a pipe is no file on a disk; a
    // folder cannot be opened without backup semantics at all.
    BY_HANDLE_FILE_INFORMATION information{};
    if (::GetFileType(log.Get()) != FILE_TYPE_DISK ||
        !::GetFileInformationByHandle(log.Get(), &information) ||
        (information.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) != 0) {
        throw Failure(errors::PermissionDenied, source,
                      "The log " + path + " is not a regular file.");
    }
    return log;
}

}  // namespace korvalin
