#pragma once

#include <cstdint>
#include <cstdio>
#include <memory>
#include <string>

namespace korvalin {

struct CFileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A C stream that is closed when it goes out of scope.
using CFile = std::unique_ptr<std::FILE, CFileCloser>;

// fopen (on Windows with the path in UTF-16); an empty CFile when the file
// cannot be opened (errno tells why).
CFile OpenCFile(const std::string& path, const char* mode);

// Opens the file for reading and writing, creating it when it is missing
// ("r+b", and no "w" that would empty it). Raises a Failure naming `source`
// when it cannot be opened.
CFile OpenCFileForUpdate(const std::string& path, const std::string& source);

// fseek and ftell with 64-bit positions, so that files beyond 2 GiB work on
// 32-bit systems too: false, or a negative position, with errno set when the
// stream cannot move or tell.
bool SeekCFile(std::FILE* file, std::int64_t offset, int origin);
std::int64_t TellCFile(std::FILE* file);

}  // namespace korvalin
