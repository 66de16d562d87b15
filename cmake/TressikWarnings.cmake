# Warnings are set per target, not for the whole tree: code that a generator writes (Qt's
# moc, uic and rcc output) or that a third party owns is not ours to keep warning-free.
# Every target built from our own sources calls this once.
function(tressik_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra)
  if(TRESSIK_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
