# Warning flags shared by every target of the project.
function(pixmere_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own string concatenation
  # (`"literal" + std::string&&`) and writes past vectors it has just sized, known false
  # positives of that release that name no line of ours.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict -Wno-stringop-overflow>)
  endif()
  if(PIXMERE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
