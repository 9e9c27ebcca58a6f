# Installation and packages: what `cmake --install` puts where, and how CPack
# turns that into a .deb or an .rpm.
#
# The program decides at run time whether it is the installed copy by
# comparing its own folder with CMAKE_INSTALL_FULL_BINDIR (see
# src/platform/app_files.h), so packages must be built from a tree configured
# with the prefix they install to: -DCMAKE_INSTALL_PREFIX=/usr.

# The AppStream component id. Software centres want it in reverse-DNS form,
# and the desktop entry and the metainfo file are installed under it, so that
# the launchable, the file names and the id all agree. The icon keeps the
# program's plain name, as the desktop entry asks for it by that name.
set(KORVALIN_APP_ID org.example.korvalin)

# Packages are built by users whose umask may be 0002; the package must not
# carry group-writable folders.
set(CMAKE_INSTALL_DEFAULT_DIRECTORY_PERMISSIONS
    OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE WORLD_READ WORLD_EXECUTE)

install(TARGETS korvalin RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})

# Two packages from one source: korvalin with the window, and korvalin-cli,
# built without Qt (KORVALIN_GUI=OFF) for servers and NAS boxes. They hold the
# same program, so one replaces the other.
if(KORVALIN_GUI)
  set(korvalin_package korvalin)
  set(korvalin_other_package korvalin-cli)
else()
  set(korvalin_package korvalin-cli)
  set(korvalin_other_package korvalin)
endif()

# Debian looks for a package's copyright file under its own name.
set(korvalin_docdir ${CMAKE_INSTALL_DATAROOTDIR}/doc/${korvalin_package})

if(KORVALIN_GUI)
  install(FILES ${PROJECT_SOURCE_DIR}/data/korvalin.desktop
          DESTINATION ${CMAKE_INSTALL_DATADIR}/applications
          RENAME ${KORVALIN_APP_ID}.desktop)
  install(FILES ${PROJECT_SOURCE_DIR}/data/korvalin.metainfo.xml
          DESTINATION ${CMAKE_INSTALL_DATADIR}/metainfo
          RENAME ${KORVALIN_APP_ID}.metainfo.xml)
  install(FILES ${PROJECT_SOURCE_DIR}/data/icons/korvalin.svg
          DESTINATION ${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps)
endif()
install(FILES ${PROJECT_SOURCE_DIR}/data/completions/korvalin
        DESTINATION ${CMAKE_INSTALL_DATADIR}/bash-completion/completions)
install(FILES ${PROJECT_SOURCE_DIR}/data/completions/_korvalin
        DESTINATION ${CMAKE_INSTALL_DATADIR}/zsh/vendor-completions)
install(FILES ${PROJECT_SOURCE_DIR}/LICENSE DESTINATION ${korvalin_docdir})

# Debian wants manual pages and changelogs compressed with `gzip -9n`: -n
# keeps the name and time out of the header, so that the same source gives
# the same package. Without gzip the page is installed as it is, which man
# reads just as well.
find_program(KORVALIN_GZIP gzip)
set(korvalin_man_page ${PROJECT_SOURCE_DIR}/docs/korvalin.1)
if(KORVALIN_GZIP)
  set(korvalin_packaging_dir ${PROJECT_BINARY_DIR}/packaging)
  add_custom_command(
    OUTPUT ${korvalin_packaging_dir}/korvalin.1.gz
    COMMAND ${CMAKE_COMMAND} -E make_directory ${korvalin_packaging_dir}
    COMMAND ${KORVALIN_GZIP} -9nc ${korvalin_man_page} > ${korvalin_packaging_dir}/korvalin.1.gz
    DEPENDS ${korvalin_man_page}
    VERBATIM)
  # A Debian package that is not native carries its own changelog.
  configure_file(${CMAKE_CURRENT_LIST_DIR}/changelog.Debian.in
                 ${korvalin_packaging_dir}/changelog.Debian @ONLY)
  add_custom_command(
    OUTPUT ${korvalin_packaging_dir}/changelog.Debian.gz
    COMMAND ${KORVALIN_GZIP} -9nc ${korvalin_packaging_dir}/changelog.Debian
            > ${korvalin_packaging_dir}/changelog.Debian.gz
    DEPENDS ${korvalin_packaging_dir}/changelog.Debian
    VERBATIM)
  add_custom_target(korvalin_packaging_files ALL
    DEPENDS ${korvalin_packaging_dir}/korvalin.1.gz ${korvalin_packaging_dir}/changelog.Debian.gz)
  install(FILES ${korvalin_packaging_dir}/korvalin.1.gz DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
  # Only the .deb carries the Debian changelog and copyright file (see
  # cmake/CPackOptions.cmake); a plain install or an .rpm has the LICENSE.
  install(FILES ${korvalin_packaging_dir}/changelog.Debian.gz
          DESTINATION ${korvalin_docdir} COMPONENT debian EXCLUDE_FROM_ALL)
else()
  install(FILES ${korvalin_man_page} DESTINATION ${CMAKE_INSTALL_MANDIR}/man1)
endif()
install(FILES ${CMAKE_CURRENT_LIST_DIR}/copyright
        DESTINATION ${korvalin_docdir} COMPONENT debian EXCLUDE_FROM_ALL)

set(CPACK_PACKAGE_NAME ${korvalin_package})
set(CPACK_PACKAGE_VENDOR "The Korvalin developers")
set(CPACK_PACKAGE_CONTACT "The Korvalin developers <korvalin@example.org>")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "tag a whole MP3 collection from its file names")
# CPack indents these lines for the Debian control file, which wants them
# shorter than 80 characters.
string(JOIN "\n" CPACK_PACKAGE_DESCRIPTION
  "Korvalin walks an MP3 collection and fills in the tags from the names"
  "already on disk: Artist and Song from the file name (Artist - Song.mp3),"
  "Album from the folder that holds the file. Only the fields that differ"
  "from the tag the file already has are written, as ID3v1.1 or ID3v2."
  "It can write one M3U playlist per first-level subfolder and logs every"
  "failure to a plain-text run log."
  "It has a Qt window, and a command line (korvalin tag) for scripts.")
if(NOT KORVALIN_GUI)
  string(APPEND CPACK_PACKAGE_DESCRIPTION "\n"
    "This build has the command line only, without Qt, for servers and NAS"
    "\nboxes.")
  set(CPACK_PACKAGE_DESCRIPTION_SUMMARY
      "tag a whole MP3 collection from its file names (command line only)")
endif()
set(CPACK_PACKAGE_HOMEPAGE_URL "https://korvalin.example.org/")
set(CPACK_RESOURCE_FILE_LICENSE ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_STRIP_FILES ON)
set(CPACK_PACKAGE_FILE_NAME ${korvalin_package}-${PROJECT_VERSION})
set(CPACK_PACKAGE_INSTALL_DIRECTORY ${korvalin_package})
set(CPACK_SOURCE_IGNORE_FILES "/\\\\.git/" "/build[^/]*/")
# The per-generator settings: which components each package takes in.
set(CPACK_PROJECT_CONFIG_FILE ${CMAKE_CURRENT_LIST_DIR}/CPackOptions.cmake)

set(CPACK_DEBIAN_PACKAGE_MAINTAINER "The Korvalin developers <korvalin@example.org>")
set(CPACK_DEBIAN_PACKAGE_SECTION sound)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Keep in step with cmake/changelog.Debian.in.
set(CPACK_DEBIAN_PACKAGE_RELEASE 1)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)
set(CPACK_DEBIAN_PACKAGE_CONFLICTS ${korvalin_other_package})
set(CPACK_DEBIAN_PACKAGE_REPLACES ${korvalin_other_package})

set(CPACK_RPM_PACKAGE_LICENSE MIT)
set(CPACK_RPM_PACKAGE_GROUP "Applications/Multimedia")
set(CPACK_RPM_PACKAGE_RELEASE 1)
set(CPACK_RPM_FILE_NAME RPM-DEFAULT)
set(CPACK_RPM_PACKAGE_AUTOREQ ON)
set(CPACK_RPM_PACKAGE_CONFLICTS ${korvalin_other_package})
# Folders that belong to the system, not to this package.
set(CPACK_RPM_EXCLUDE_FROM_AUTO_FILELIST_ADDITION
    /usr/share/applications
    /usr/share/metainfo
    /usr/share/icons
    /usr/share/icons/hicolor
    /usr/share/icons/hicolor/scalable
    /usr/share/icons/hicolor/scalable/apps
    /usr/share/bash-completion
    /usr/share/bash-completion/completions
    /usr/share/zsh
    /usr/share/zsh/vendor-completions
    /usr/share/man
    /usr/share/man/man1)
# Build-id links under /usr/lib/.build-id would make two packages that hold
# the same binary conflict, and help nobody without a debuginfo package.
set(CPACK_RPM_SPEC_MORE_DEFINE "%define _build_id_links none")

include(CPack)

if(BUILD_TESTING AND KORVALIN_GUI)
  # Installs the tree already built and runs the installed copy; see the script.
  add_test(NAME install_layout
           COMMAND ${PROJECT_SOURCE_DIR}/tests/install/install_test.sh
                   ${PROJECT_BINARY_DIR} ${CMAKE_INSTALL_FULL_BINDIR} ${KORVALIN_APP_ID})
  set_tests_properties(install_layout PROPERTIES SKIP_RETURN_CODE 77 TIMEOUT 120)
endif()
