# Warning flags shared by every target of the project.
function(pixmere_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  if(PIXMERE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
