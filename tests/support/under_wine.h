#pragma once

#include <string>

#ifdef _WIN32
#include <windows.h>

#include "platform/win32.h"
#endif

namespace korvalin::test {

// Whether the test runs under Wine rather than Windows, for the few things
// Wine does differently or far more slowly.
inline bool UnderWine() {
#ifdef _WIN32
    const HMODULE ntdll = ::GetModuleHandleW(L"ntdll.dll");
    return ntdll != nullptr && ::GetProcAddress(ntdll, "wine_get_version") != nullptr;
#else
    return false;
#endif
}

#ifdef _WIN32
// The Unix path by which Wine reaches the Windows path `path` (UTF-8), for
// the few settings Wine takes as Unix paths; empty outside Wine.
inline std::string UnixPathUnderWine(const std::string& path) {
    const HMODULE kernel = ::GetModuleHandleW(L"kernel32.dll");
    const FARPROC found =
        kernel == nullptr ? nullptr : ::GetProcAddress(kernel, "wine_get_unix_file_name");
    // Through void*, the cast from the generic function pointer says it is meant.
    using UnixFileName = char*(__cdecl*)(const wchar_t*);
    const auto unixFileName = reinterpret_cast<UnixFileName>(reinterpret_cast<void*>(found));
    if (unixFileName == nullptr) return {};
    char* const name = unixFileName(Utf16(path).c_str());
    if (name == nullptr) return {};
    std::string unixPath(name);
    ::HeapFree(::GetProcessHeap(), 0, name);
    return unixPath;
}
#endif

}  // namespace korvalin::test
