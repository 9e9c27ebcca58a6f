#include <fcntl.h>
#include <io.h>
#include <windows.h>

#include <cerrno>

#include "base/error.h"
#include "platform/c_file.h"
#include "platform/unique_handle.h"
#include "platform/win32.h"

namespace korvalin {

CFile OpenCFile(const std::string& path, const char* mode) {
    return CFile(::_wfopen(ApiPath(path).c_str(), Utf16(mode).c_str()));
}

CFile OpenCFileForUpdate(const std::string& path, const std::string& source) {
    // OPEN_ALWAYS creates a missing file and never empties one. A folder (it
    // needs backup semantics to be opened at all) and a read-only file are
    // refused here, as open(2) refuses them. Others may read, write, rename
    // and remove the file meanwhile, as on POSIX systems.
    UniqueHandle handle(::CreateFileW(ApiPath(path).c_str(), GENERIC_READ | GENERIC_WRITE,
                                      FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                      nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (!handle) throw WindowsFailure(source, "Cannot open", path, ::GetLastError());
    const int fd =
        ::_open_osfhandle(reinterpret_cast<std::intptr_t>(handle.Get()), _O_RDWR | _O_BINARY);
    if (fd < 0) throw FileSystemFailure(source, "Cannot open", path, errno);
    handle.Release();  // the descriptor owns it now
    CFile file(::_fdopen(fd, "r+b"));
    if (!file) {
        const int error = errno;
        ::_close(fd);
        throw FileSystemFailure(source, "Cannot open", path, error);
    }
    return file;
}

bool SeekCFile(std::FILE* file, std::int64_t offset, int origin) {
    return ::_fseeki64(file, offset, origin) == 0;
}

std::int64_t TellCFile(std::FILE* file) { return ::_ftelli64(file); }

}  // namespace korvalin
