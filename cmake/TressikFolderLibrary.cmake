# One folder of product code, one static library: its sources are the folder's own .cpp
# files, its headers are reachable by bare name ("FileHash.h") from the folder itself and
# from the targets that link it, and from nowhere else. A folder names the libraries it
# may include after target_link_libraries: PUBLIC where its own headers include theirs,
# PRIVATE where only its sources do, so a dependent sees no more than the headers it needs
# and an include across a boundary the tree does not allow fails to build.
function(tressik_folder_library target)
  file(GLOB sources CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp)
  add_library(${target} STATIC ${sources} ${ARGN})
  target_include_directories(${target} PUBLIC ${CMAKE_CURRENT_SOURCE_DIR})
  tressik_warnings(${target})
endfunction()

# A folder whose code lives in its concept folders below it keeps no sources of its own:
# a source left there would build into no library.
function(tressik_require_no_loose_sources)
  file(GLOB loose CONFIGURE_DEPENDS ${CMAKE_CURRENT_SOURCE_DIR}/*.cpp ${CMAKE_CURRENT_SOURCE_DIR}/*.h)
  list(REMOVE_ITEM loose ${ARGN})
  if(loose)
    message(FATAL_ERROR "Sources outside a concept folder (move them into one of the "
                        "folders below ${CMAKE_CURRENT_SOURCE_DIR}): ${loose}")
  endif()
endfunction()
