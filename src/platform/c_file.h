#pragma once

#include <cstdio>
#include <memory>
#include <string>

namespace korvalin {

struct CFileCloser {
    void operator()(std::FILE* file) const noexcept { std::fclose(file); }
};

// A C stream that is closed when it goes out of scope.
using CFile = std::unique_ptr<std::FILE, CFileCloser>;

// fopen; an empty CFile when the file cannot be opened (errno tells why).
inline CFile OpenCFile(const std::string& path, const char* mode) {
    return CFile(std::fopen(path.c_str(), mode));
}

// Opens the file for reading and writing, creating it when it is missing
// ("r+b", and no "w" that would empty it). Raises a Failure naming `source`
// when it cannot be opened.
CFile OpenCFileForUpdate(const std::string& path, const std::string& source);

}  // namespace korvalin
