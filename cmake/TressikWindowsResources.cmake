# The version record (file version = the project's, product version 1.0.0.0) and the
# manifest of a Windows program, compiled by the toolchain's windres:
#   tressik_windows_resources(<target> DESCRIPTION "<file description>" MANIFEST <file>)
set(TRESSIK_PRODUCT_VERSION "1.0.0.0")
set(TRESSIK_WINDOWS_RC_TEMPLATE "${CMAKE_CURRENT_LIST_DIR}/windows/VersionInfo.rc.in")

function(tressik_windows_resources target)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "DESCRIPTION;MANIFEST" "")
  set(TRESSIK_RC_NAME "${target}")
  set(TRESSIK_RC_DESCRIPTION "${arg_DESCRIPTION}")
  set(TRESSIK_RC_FILE_VERSION "${PROJECT_VERSION}")
  set(TRESSIK_RC_PRODUCT_VERSION "${TRESSIK_PRODUCT_VERSION}")
  string(REPLACE "." "," TRESSIK_RC_FILE_VERSION_COMMAS "${PROJECT_VERSION}")
  string(REPLACE "." "," TRESSIK_RC_PRODUCT_VERSION_COMMAS "${TRESSIK_PRODUCT_VERSION}")
  get_filename_component(TRESSIK_RC_MANIFEST "${arg_MANIFEST}" ABSOLUTE)
  set(rc "${CMAKE_CURRENT_BINARY_DIR}/${target}.rc")
  configure_file("${TRESSIK_WINDOWS_RC_TEMPLATE}" "${rc}" @ONLY)
  target_sources(${target} PRIVATE "${rc}")
  # windres does not see the manifest as a dependency of the .rc.
  set_source_files_properties("${rc}" PROPERTIES OBJECT_DEPENDS "${TRESSIK_RC_MANIFEST}")
endfunction()
