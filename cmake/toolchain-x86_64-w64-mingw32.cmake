# Cross-builds for 64-bit Windows with Debian's mingw-w64 compilers; see
# cmake/mingw-w64.cmake. Its programs run under Wine's 64-bit loader, which
# starts where the machine cannot start 32-bit programs at all.
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(mingw_triple x86_64-w64-mingw32)
# Named directly: Debian's wine command takes the 32-bit loader whenever
# wine32 is installed, even for a 64-bit program.
set(wine_loader /usr/lib/wine/wine64)
include(${CMAKE_CURRENT_LIST_DIR}/mingw-w64.cmake)
