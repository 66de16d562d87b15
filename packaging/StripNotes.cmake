# Run by CPack on its staging folder before packing: the programs, already stripped of
# symbols, also lose the compiler's version notes, as Debian's own packaging tools do.
# Each package's files lie in a folder of their own under the staging folder.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(program IN LISTS staged)
  if(program MATCHES "/lib/tressik/[^/]+$" AND NOT IS_SYMLINK "${program}"
     AND NOT program MATCHES "\\.ini$")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
