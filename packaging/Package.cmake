# The Debian package: one package "tressik" holding everything installed above.

set(CPACK_GENERATOR DEB)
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
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# The menu entry raises the window through pkexec; sudo or a private copy do without.
set(CPACK_DEBIAN_PACKAGE_RECOMMENDS pkexec)
# A summary line, then the long description; CPack indents it and marks the empty line.
set(CPACK_DEBIAN_PACKAGE_DESCRIPTION
    "check that listed files are present and unchanged
Tressik watches a chosen set of files for change. A hash list pairs each
file's path with the MD5 digest of its content. The console checker
tressik recomputes every digest, prints one line per file and ends with an
exit code that tells a calling script whether every listed file is present
and unchanged. The administration window tressikadm edits the list.

The list lives in /etc/tressik/TressikAdm.ini. A systemd timer for a
nightly check is included, but not enabled.")

foreach(script postinst prerm postrm)
  configure_file("debian/${script}" "${generated}/debian/${script}" @ONLY
                 FILE_PERMISSIONS OWNER_READ OWNER_WRITE OWNER_EXECUTE GROUP_READ GROUP_EXECUTE
                                  WORLD_READ WORLD_EXECUTE)
  list(APPEND CPACK_DEBIAN_PACKAGE_CONTROL_EXTRA "${generated}/debian/${script}")
endforeach()
set(CPACK_DEBIAN_PACKAGE_CONTROL_STRICT_PERMISSION ON)

include(CPack)
