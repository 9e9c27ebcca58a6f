#pragma once

#include <string>
#include <string_view>

#include "base/error.h"

// What every Windows file of this layer needs alike: text in UTF-8 inside the
// program and UTF-16 at the API, paths without the 260-character limit, and
// failures that read like the POSIX ones.
namespace korvalin {

std::wstring Utf16(std::string_view utf8);
std::string Utf8(std::wstring_view utf16);

// `path` as the wide API takes it: UTF-16, "/" turned into "\", and an
// absolute path given the "\\?\" form ("\\?\UNC\" for a network path) so
// that it may be longer than MAX_PATH. A relative path is only converted.
std::wstring ApiPath(std::string_view path);

// A Failure for the Win32 error `error` (GetLastError) of an operation on a
// path, numbered as FileSystemFailure numbers errno's counterparts.
Failure WindowsFailure(const std::string& source, const std::string& what, const std::string& path,
                       unsigned long error);

}  // namespace korvalin
