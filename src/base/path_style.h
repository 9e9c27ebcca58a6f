#pragma once

#include <cstddef>

namespace korvalin {

// How paths are written: the separator, the length of a root ("/" or "C:\"),
// and whether a leading double separator marks a network path.
struct PathStyle {
    char Separator;
    std::size_t RootLength;
    bool NetworkPaths;
};

inline constexpr PathStyle PosixStyle{'/', 1, false};
inline constexpr PathStyle WindowsStyle{'\\', 3, true};
#ifdef _WIN32
inline constexpr PathStyle NativeStyle = WindowsStyle;
#else
inline constexpr PathStyle NativeStyle = PosixStyle;
#endif

}  // namespace korvalin
