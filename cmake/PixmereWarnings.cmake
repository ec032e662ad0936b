# Warning flags shared by every target of the project.
function(pixmere_warnings target)
  target_compile_options(${target} PRIVATE -Wall -Wextra -Wpedantic)
  # GCC 12 at -O3 reports overlapping copies inside libstdc++'s own string concatenation
  # (`"literal" + std::string&&`), writes past vectors it has just sized and reads from an
  # empty one a vector's insert has just grown: known false positives of that release,
  # inside libstdc++'s own code.
  if(CMAKE_CXX_COMPILER_ID STREQUAL "GNU" AND CMAKE_CXX_COMPILER_VERSION VERSION_GREATER_EQUAL 12
     AND CMAKE_CXX_COMPILER_VERSION VERSION_LESS 13)
    target_compile_options(${target} PRIVATE $<$<CONFIG:Release>:-Wno-restrict -Wno-stringop-overflow -Wno-stringop-overread>)
  endif()
  if(PIXMERE_WERROR)
    target_compile_options(${target} PRIVATE -Werror)
  endif()
endfunction()
