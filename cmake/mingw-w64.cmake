# What the cross-builds for Windows share: Debian's mingw-w64 compilers for
# the target that the toolchain file names (mingw_triple), and Wine to run
# what the build runs (the tests, their discovery). Use a toolchain file:
#
#   cmake -S . -B build-windows \
#     -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-i686-w64-mingw32.cmake \
#     -DCMAKE_FIND_ROOT_PATH=<prefix of the libraries cross-built for Windows>
#
# (or toolchain-x86_64-w64-mingw32.cmake). scripts/setup_windows.sh does all
# of it, TagLib included.

set(CMAKE_SYSTEM_NAME Windows)

# The posix-threads flavour: std::thread and std::mutex need it.
set(CMAKE_C_COMPILER ${mingw_triple}-gcc-posix)
set(CMAKE_CXX_COMPILER ${mingw_triple}-g++-posix)
set(CMAKE_RC_COMPILER ${mingw_triple}-windres)

# Libraries, headers and packages come from the mingw-w64 tree and from the
# prefixes given on the command line, never from the build machine; programs
# (pkg-config, Wine) come from the build machine.
list(APPEND CMAKE_FIND_ROOT_PATH /usr/${mingw_triple})
list(REMOVE_DUPLICATES CMAKE_FIND_ROOT_PATH)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)
# pkg-config too. The compiler checks read this file again in the same
# process without the prefixes given, so they leave its environment alone.
get_property(in_try_compile GLOBAL PROPERTY IN_TRY_COMPILE)
if(NOT in_try_compile)
  set(pkg_config_folders)
  foreach(root IN LISTS CMAKE_FIND_ROOT_PATH)
    list(APPEND pkg_config_folders ${root}/lib/pkgconfig)
  endforeach()
  list(JOIN pkg_config_folders ":" pkg_config_folders)
  set(ENV{PKG_CONFIG_LIBDIR} "${pkg_config_folders}")
  set(ENV{PKG_CONFIG_PATH} "")
endif()

# The runtime libraries of the compiler (libgcc, libstdc++, winpthread) are
# linked in, so the .exe runs without DLLs beside it.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static-libgcc -static-libstdc++")

# Wine keeps its Windows folder in the build tree, made once by the set-up
# script; it stays quiet and offers no Mono or Gecko. KORVALIN_WINE is the
# loader, for the scripts that start Windows programs of the build.
set(wine_environment
    WINEPREFIX=${CMAKE_BINARY_DIR}/wine WINEDEBUG=-all WINEDLLOVERRIDES=mscoree,mshtml=
    KORVALIN_WINE=${wine_loader})
set(CMAKE_CROSSCOMPILING_EMULATOR env ${wine_environment} ${CMAKE_CURRENT_LIST_DIR}/run_under_wine.sh)
