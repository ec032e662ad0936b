# Checks the dynamic symbols of libpixmere.so against what the library may export.
#   cmake -DLIBRARY=<libpixmere.so> -DSOURCE_DIR=<src> -DNM=<nm> -P check_exports.cmake
#   cmake -DSYMBOLS=<file of "nm -DC --defined-only" lines> -DSOURCE_DIR=<src> -P check_exports.cmake
# A symbol passes when its name lies in Imgo, ImgoFilters or InternalFilters, in a class
# or function that a header marks with the export macro, or is one of the C functions;
# it fails when it is a weak definition (other than the vtables and type information the
# compiler always emits weak), or when it belongs to the standard library or a library
# the toolkit uses, whatever else it matches. Each failure is named.
cmake_minimum_required(VERSION 3.25)

include(${CMAKE_CURRENT_LIST_DIR}/../../cmake/PixmereExports.cmake)
pixmere_exported_names(${SOURCE_DIR} classes functions c_functions)

if(DEFINED LIBRARY)
  execute_process(COMMAND ${NM} -D -C --defined-only ${LIBRARY}
    RESULT_VARIABLE status OUTPUT_VARIABLE listing ERROR_VARIABLE errors)
  if(NOT status EQUAL 0)
    message(FATAL_ERROR "${NM} failed on ${LIBRARY}: ${errors}")
  endif()
else()
  file(READ ${SYMBOLS} listing)
endif()
string(REPLACE ";" "\\;" listing "${listing}")
string(REPLACE "\n" ";" lines "${listing}")

set(namespaces Imgo ImgoFilters InternalFilters)
# Roots that are never ours: the C++ runtime and the libraries behind the codecs.
set(foreign_roots "^(std|__gnu_cxx|__cxxabiv1|Imf|Imf_[0-9_]+|Imath|Imath_[0-9_]+|Iex|Iex_[0-9_]+|IlmThread|IlmThread_[0-9_]+|IMATH_NAMESPACE|opj_.*|TIFF.*|_TIFF.*|png_.*|jpeg_.*|jinit_.*|GTIF.*|io_uring.*|deflate.*|inflate.*|z_.*)$")
set(vague_prefix "^(typeinfo name for |typeinfo for |vtable for |VTT for |construction vtable for .*-in-)")
set(other_prefix "^(non-virtual thunk to |virtual thunk to |covariant return thunk to |guard variable for |TLS init function for |TLS wrapper function for |reference temporary #[0-9]+ for )")

set(problems "")
set(count 0)
foreach(line IN LISTS lines)
  if(NOT line MATCHES "^[0-9a-fA-F]* *([A-Za-z]) (.+)$")
    continue()
  endif()
  set(type ${CMAKE_MATCH_1})
  set(name "${CMAKE_MATCH_2}")
  math(EXPR count "${count} + 1")

  # The entity the symbol belongs to: prefixes off, then the qualified name of the
  # function or object, then its first component without template arguments.
  set(entity "${name}")
  set(vague OFF)
  if(entity MATCHES "${vague_prefix}")
    set(vague ON)
    string(REGEX REPLACE "${vague_prefix}" "" entity "${entity}")
  endif()
  string(REGEX REPLACE "${other_prefix}" "" entity "${entity}")
  # Operators whose names hold brackets or spaces (calls, shifts, new[], conversions).
  string(REGEX REPLACE "operator\\(\\)" "operator" entity "${entity}")
  string(REGEX REPLACE "operator(<<=|>>=|<<|>>|<=>|<=|>=|->\\*|->|<|>|\\[\\])" "operator" entity "${entity}")
  string(REGEX REPLACE "operator [^(]+" "operator" entity "${entity}")
  set(previous "")
  while(NOT entity STREQUAL previous)
    set(previous "${entity}")
    string(REGEX REPLACE "<[^<>]*>" "" entity "${entity}")
    string(REGEX REPLACE "\\([^()]*\\)" "" entity "${entity}")
  endwhile()
  string(REGEX REPLACE "( const| volatile| &&| &|&&|&)+$" "" entity "${entity}")
  string(REGEX REPLACE "^.* " "" entity "${entity}")
  string(REGEX REPLACE "^[*&]+" "" entity "${entity}")
  string(REGEX REPLACE "::.*$" "" root "${entity}")

  if(root MATCHES "${foreign_roots}")
    list(APPEND problems "${type} ${name}: not a name of the toolkit")
    continue()
  endif()
  if(type MATCHES "^[Ww]$" OR (type MATCHES "^[Vvu]$" AND NOT vague))
    list(APPEND problems "${type} ${name}: a weak definition")
    continue()
  endif()
  if(root IN_LIST namespaces OR root IN_LIST classes)
    continue()
  endif()
  if(entity STREQUAL root AND (root IN_LIST functions OR root IN_LIST c_functions))
    continue()
  endif()
  list(APPEND problems "${type} ${name}: outside the exported names")
endforeach()

if(count EQUAL 0)
  message(FATAL_ERROR "no symbols listed")
endif()
if(problems)
  list(LENGTH problems failures)
  list(JOIN problems "\n  " text)
  message(FATAL_ERROR "${failures} of ${count} exported symbols should not be exported:\n  ${text}")
endif()
message(STATUS "${count} exported symbols, all of them the toolkit's own")
