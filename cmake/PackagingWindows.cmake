# The Windows package: a ZIP holding the program, the README and the LICENSE.
# The program is linked statically (see cmake/mingw-w64.cmake),
# so it needs no DLL beside it; unpacked anywhere, it keeps its log and
# settings beside itself, as a portable program does.
#
#   cmake --build build-windows --target korvalin && cd build-windows && cpack

install(TARGETS korvalin RUNTIME DESTINATION .)
install(FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION .)

set(CPACK_GENERATOR ZIP)
set(CPACK_PACKAGE_NAME korvalin)
set(CPACK_PACKAGE_VENDOR "The Korvalin developers")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
    "tag a whole MP3 collection from its file names (command line only)")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
# One folder in the archive, named like the archive, so that unpacking it
# does not scatter the files among others.
if(CMAKE_SIZEOF_VOID_P EQUAL 8)
  set(CPACK_PACKAGE_FILE_NAME korvalin-${PROJECT_VERSION}-win64)
else()
  set(CPACK_PACKAGE_FILE_NAME korvalin-${PROJECT_VERSION}-win32)
endif()
set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY ON)
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")

include(CPack)
