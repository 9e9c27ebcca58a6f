# Cross-builds for 32-bit Windows (runs on every Windows) with Debian's
# mingw-w64 compilers; see cmake/mingw-w64.cmake.
set(CMAKE_SYSTEM_PROCESSOR x86)
set(mingw_triple i686-w64-mingw32)
# Debian's wine chooses the 32-bit loader (wine32) when it is installed.
set(wine_loader wine)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
