#pragma once

#ifdef _WIN32
#include <windows.h>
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

}  // namespace korvalin::test
