# Installation as a system tool on Linux, and the Debian packages made from it with CPack.
#
# Both programs find their hash list beside their own program file, so they lie together
# in one private folder (lib/tressik). The list an administrator edits belongs under
# /etc: the folder holds only a symbolic link to it, which both programs follow. Commands
# on the PATH are lower-case links to the programs; the programs resolve their own path,
# so a link on the PATH still finds the list.
#
# Two install components, one Debian package each: "checker" (the checker, the link to the
# list, the timer; no GUI library, so it installs on a server) and "admin" (the window and
# what starts it, only where Qt was there to build it).

include(GNUInstallDirs)

# Not CMAKE_INSTALL_LIBDIR: on Debian that is the multiarch library folder, and the
# programs are no libraries.
set(TRESSIK_PROGRAM_DIR "lib/tressik"
    CACHE STRING "Folder of both programs and the link to the hash list, relative to the prefix")
set(TRESSIK_SYSTEMD_UNIT_DIR "lib/systemd/system"
    CACHE STRING "Folder of the systemd units, relative to the prefix or absolute")
set(TRESSIK_PACKAGE_MAINTAINER "Tressik developers <tressik@example.org>"
    CACHE STRING "Maintainer field of the Debian package")

# Under the prefix /usr (the Debian package) the list lives in /etc/tressik.
set(TRESSIK_LIST_DIR "${CMAKE_INSTALL_FULL_SYSCONFDIR}/tressik")
set(TRESSIK_LIST_FILE "${TRESSIK_LIST_DIR}/TressikAdm.ini")
set(TRESSIK_PROGRAM_FULL_DIR "${CMAKE_INSTALL_PREFIX}/${TRESSIK_PROGRAM_DIR}")
set(TRESSIK_CHECKER_PATH "${TRESSIK_PROGRAM_FULL_DIR}/Tressik")
set(TRESSIK_ADMIN_PATH "${TRESSIK_PROGRAM_FULL_DIR}/TressikAdm")
set(TRESSIK_METRICS_PATH "${TRESSIK_PROGRAM_FULL_DIR}/tressik-check-metrics")
cmake_path(ABSOLUTE_PATH TRESSIK_SYSTEMD_UNIT_DIR BASE_DIRECTORY "${CMAKE_INSTALL_PREFIX}"
           OUTPUT_VARIABLE TRESSIK_SYSTEMD_UNIT_FULL_DIR)

set(generated "${CMAKE_CURRENT_BINARY_DIR}/generated")
file(MAKE_DIRECTORY "${generated}")

# Symbolic links are made here once and installed as links (file(INSTALL) keeps them).
function(tressik_make_link target link)
  file(CREATE_LINK "${target}" "${generated}/${link}" SYMBOLIC)
endfunction()

# A manual page or changelog, filled in and compressed the way Debian installs them.
function(tressik_gzip_file source name)
  configure_file("${source}" "${generated}/${name}" @ONLY)
  add_custom_command(
    OUTPUT "${generated}/${name}.gz"
    COMMAND gzip -9 -n -f -k "${generated}/${name}"
    DEPENDS "${generated}/${name}" "${source}"
    VERBATIM)
  set_property(DIRECTORY APPEND PROPERTY TRESSIK_GZIPPED "${generated}/${name}.gz")
endfunction()

# The documents every Debian package carries, in the package's own folder.
function(tressik_install_documents component package)
  install(FILES "${generated}/changelog.gz" copyright
          DESTINATION "${CMAKE_INSTALL_DATAROOTDIR}/doc/${package}" COMPONENT ${component})
endfunction()
tressik_gzip_file(changelog changelog)

# A command on the PATH: a link named command to the program, and its manual page.
function(tressik_install_command component program command)
  file(RELATIVE_PATH from_bin "${CMAKE_INSTALL_FULL_BINDIR}" "${program}")
  tressik_make_link("${from_bin}" ${command})
  install(FILES "${generated}/${command}" DESTINATION "${CMAKE_INSTALL_BINDIR}"
          COMPONENT ${component})
  tressik_gzip_file(${command}.1 ${command}.1)
  install(FILES "${generated}/${command}.1.gz" DESTINATION "${CMAKE_INSTALL_MANDIR}/man1"
          COMPONENT ${component})
endfunction()

# --- The checker ---
# Both programs reach the list through the link, which comes with the checker: the window
# needs the checker's package anyway.
install(TARGETS Tressik RUNTIME DESTINATION "${TRESSIK_PROGRAM_DIR}" COMPONENT checker)
tressik_make_link("${TRESSIK_LIST_FILE}" TressikAdm.ini)
install(FILES "${generated}/TressikAdm.ini" DESTINATION "${TRESSIK_PROGRAM_DIR}"
        COMPONENT checker)
tressik_install_command(checker "${TRESSIK_CHECKER_PATH}" tressik)

# The nightly unit's result for a fleet's monitoring, run by the unit after each check.
install(PROGRAMS tressik-check-metrics DESTINATION "${TRESSIK_PROGRAM_DIR}" COMPONENT checker)
foreach(unit tressik-check.service tressik-check.timer)
  configure_file("${unit}" "${generated}/${unit}" @ONLY)
  install(FILES "${generated}/${unit}" DESTINATION "${TRESSIK_SYSTEMD_UNIT_DIR}"
          COMPONENT checker)
endforeach()
tressik_install_documents(checker tressik)

# --- The administration window, where it was built ---
if(TARGET TressikAdm)
  install(TARGETS TressikAdm RUNTIME DESTINATION "${TRESSIK_PROGRAM_DIR}" COMPONENT admin)
  tressik_install_command(admin "${TRESSIK_ADMIN_PATH}" tressikadm)
  configure_file(tressikadm.desktop "${generated}/tressikadm.desktop" @ONLY)
  install(FILES "${generated}/tressikadm.desktop"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/applications" COMPONENT admin)
  install(FILES tressikadm.svg DESTINATION "${CMAKE_INSTALL_DATADIR}/icons/hicolor/scalable/apps"
          COMPONENT admin)
  configure_file(org.tressik.tressikadm.policy "${generated}/org.tressik.tressikadm.policy" @ONLY)
  install(FILES "${generated}/org.tressik.tressikadm.policy"
          DESTINATION "${CMAKE_INSTALL_DATADIR}/polkit-1/actions" COMPONENT admin)
  install(FILES lintian-overrides DESTINATION "${CMAKE_INSTALL_DATADIR}/lintian/overrides"
          RENAME tressik-admin COMPONENT admin)
  tressik_install_documents(admin tressik-admin)
endif()

get_property(gzipped DIRECTORY PROPERTY TRESSIK_GZIPPED)
add_custom_target(tressik_package_files ALL DEPENDS ${gzipped})

include(DebianPackages.cmake)
