# The Debian packages, one per install component:
#   tressik        the checker, its manual page, the link to the list and the nightly
#                  timer; it needs no GUI library, so it installs on a server;
#   tressik-admin  the window, its manual page, the menu entry and the polkit action; it
#                  needs tressik of the same version, and Qt.

set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL checker)
if(TARGET TressikAdm)
  list(APPEND CPACK_COMPONENTS_ALL admin)
endif()
set(CPACK_PACKAGE_NAME tressik)
set(CPACK_PACKAGE_VERSION "${PROJECT_VERSION}")
set(CPACK_PACKAGE_CONTACT "${TRESSIK_PACKAGE_MAINTAINER}")
# The paths written into the manual pages, units and menu entry are those of the prefix.
set(CPACK_PACKAGING_INSTALL_PREFIX "${CMAKE_INSTALL_PREFIX}")
set(CPACK_PACKAGE_DIRECTORY "${CMAKE_BINARY_DIR}/package")
set(CPACK_STRIP_FILES ON)
set(CPACK_PRE_BUILD_SCRIPTS "${CMAKE_CURRENT_SOURCE_DIR}/StripNotes.cmake")

set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_MAINTAINER "${TRESSIK_PACKAGE_MAINTAINER}")
set(CPACK_DEBIAN_PACKAGE_SECTION admin)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
# Each package depends on the libraries its own programs link, and no others.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)

set(CPACK_DEBIAN_CHECKER_PACKAGE_NAME tressik)
# A summary line, then the long description; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_CHECKER_DESCRIPTION
    "check that listed files are present and unchanged
Tressik watches a chosen set of files for change. A hash list pairs each
file's path with the MD5 digest of its content. The console checker
tressik recomputes every digest, prints one line per file and ends with an
exit code that tells a calling script whether every listed file is present
and unchanged.

The list lives in /etc/tressik/TressikAdm.ini, readable by root alone. A
systemd timer for a nightly check is included, but not enabled. The
administration window that edits the list is in the package tressik-admin;
this package needs no graphical libraries.")
# The folder of the list is made on installation and, on purging, removed with the list
# only when nothing else is left in it. Purging takes a save's leftovers with it by the
# name the seam gives a save's temporary file: postrm gets its mark from the one
# definition, in the seam's shared part.
set(save_temp_source "${PROJECT_SOURCE_DIR}/common/platform/shared/PlatformShared.cpp")
file(STRINGS "${save_temp_source}" save_temp_line REGEX "kSaveTempMark = \"[^\"]+\"")
string(REGEX MATCH "kSaveTempMark = \"([^\"]+)\"" save_temp_line "${save_temp_line}")
set(TRESSIK_SAVE_TEMP_MARK "${CMAKE_MATCH_1}")
if(NOT TRESSIK_SAVE_TEMP_MARK MATCHES "^[.A-Za-z0-9_]+$")
  message(FATAL_ERROR "No kSaveTempMark of a save's temporary file in ${save_temp_source}")
endif()
set_property(DIRECTORY APPEND PROPERTY CMAKE_CONFIGURE_DEPENDS "${save_temp_source}")
foreach(script postinst prerm postrm)
  configure_file("debian/${script}" "${generated}/debian/${script}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_CHECKER_PACKAGE_CONTROL_EXTRA "${generated}/debian/${script}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

set(CPACK_DEBIAN_ADMIN_PACKAGE_NAME tressik-admin)
# The window reads and writes the list through the checker's link, and verifies with the
# same digest as the checker: the two always come from one build.
set(CPACK_DEBIAN_ADMIN_PACKAGE_DEPENDS "tressik (= ${CPACK_PACKAGE_VERSION})")
# The menu entry raises the window through pkexec; sudo or a private copy do without.
set(CPACK_DEBIAN_ADMIN_PACKAGE_RECOMMENDS pkexec)
set(CPACK_DEBIAN_ADMIN_DESCRIPTION
    "administration window for the Tressik file checker
Tressik watches a chosen set of files for change. A hash list pairs each
file's path with the MD5 digest of its content; the console checker in the
package tressik checks them.

The window tressikadm edits the list in /etc/tressik/TressikAdm.ini: it
adds a file with its digest, deletes an entry, verifies every entry against
its file and saves the list. A menu entry starts it with an administrator's
rights through pkexec.")

include(CPack)
