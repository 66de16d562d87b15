# Run by CPack on its staging folder before packing: the programs, already stripped of
# symbols, also lose the compiler's version notes, as Debian's own packaging tools do.
# Each package's files lie in a folder of their own under the staging folder. Only ELF
# files are programs to strip; a script beside them stays as it is.
file(GLOB_RECURSE staged LIST_DIRECTORIES false "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*")
foreach(program IN LISTS staged)
  if(program MATCHES "/lib/tressik/[^/]+$" AND NOT IS_SYMLINK "${program}")
    file(READ "${program}" magic LIMIT 4 HEX)
    if(magic STREQUAL "7f454c46")
      execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
                      COMMAND_ERROR_IS_FATAL ANY)
    endif()
  endif()
endforeach()
