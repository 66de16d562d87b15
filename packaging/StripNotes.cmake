# Run by CPack on its staging folder before packing: the programs, already stripped of
# symbols, also lose the compiler's version notes, as Debian's own packaging tools do.
file(GLOB_RECURSE programs LIST_DIRECTORIES false
     "${CPACK_TEMPORARY_INSTALL_DIRECTORY}/*/lib/tressik/*")
foreach(program IN LISTS programs)
  if(NOT IS_SYMLINK "${program}" AND NOT program MATCHES "\\.ini$")
    execute_process(COMMAND strip --remove-section=.comment --remove-section=.note "${program}"
                    COMMAND_ERROR_IS_FATAL ANY)
  endif()
endforeach()
