# The one list of warning flags. Every target of ours calls zolvane_warnings().
set(ZOLVANE_WARNING_FLAGS
  -Wall -Wextra -Wconversion -Wsign-conversion -Wshadow -Wcast-qual
  -Wnon-virtual-dtor -Wmissing-declarations -Wold-style-cast -Wundef)

function(zolvane_warnings target)
  target_compile_options(${target} PRIVATE
    $<$<COMPILE_LANGUAGE:CXX>:${ZOLVANE_WARNING_FLAGS}>
    $<$<COMPILE_LANGUAGE:C>:-Wall -Wextra -Wconversion -Wshadow>)
  if(ZOLVANE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
