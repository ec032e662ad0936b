# Writes the linker version script of libpixmere.so from the export macros of the headers.
#   cmake -DSOURCE_DIR=<src> -DOUTPUT=<file> -P PixmereExports.cmake
# The objects are compiled with hidden visibility, so only what IMGO_API (and the
# IMGO_C_API and EZXML_API spellings of it) marks is visible. That is not yet what the
# library exports: a template of the standard library or of a library we use (OpenEXR,
# ...) that is instantiated on visible types keeps its own default visibility, and such
# weak copies, once exported, are what other libraries bind to and what keeps the module
# from ever being unloaded. The version script names what may leave the library:
# the namespaces Imgo, ImgoFilters and InternalFilters, the classes and functions the
# headers mark at global scope (the codec classes, the session and host entry points,
# the API-version functions), and the C functions; everything else stays local.
cmake_minimum_required(VERSION 3.25)

# The names the headers under <source_dir> mark: classes, C++ functions (and data), C functions.
function(pixmere_exported_names source_dir classes_var functions_var c_functions_var)
  file(GLOB_RECURSE headers ${source_dir}/*.h)
  list(SORT headers)

  set(classes "")
  set(functions "")
  set(c_functions "")
  set(identifier "[A-Za-z_][A-Za-z0-9_]*")
  foreach(header IN LISTS headers)
    # One list entry per line: continuation backslashes and semicolons would join entries.
    file(READ ${header} text)
    string(REGEX REPLACE "[\\;]" " " text "${text}")
    string(REPLACE "\n" ";" lines "${text}")
    list(FILTER lines INCLUDE REGEX "IMGO_API|IMGO_C_API|EZXML_API|^[ \t]*[A-Z][A-Z0-9_]*\\(|^[ \t]*#[ \t]*define")
    # Classes declared by a macro (FAST's property classes): the macro's first parameter
    # names the class.
    set(class_macros "")
    set(macro "")
    set(parameter "")
    foreach(line IN LISTS lines)
      if(line MATCHES "^[ \t]*#[ \t]*define[ \t]+([A-Z][A-Z0-9_]*)\\([ \t]*(${identifier})")
        set(macro ${CMAKE_MATCH_1})
        set(parameter ${CMAKE_MATCH_2})
      elseif(line MATCHES "^[ \t]*#[ \t]*define")
        set(macro "")
      endif()
      if(macro AND line MATCHES "(class|struct)[ \t]+IMGO_API[ \t]+${parameter}([^A-Za-z0-9_]|$)")
        list(APPEND class_macros ${macro})
        set(macro "")
        continue()
      endif()
      if(line MATCHES "^[ \t]*#[ \t]*define")
        continue()
      endif()
      if(line MATCHES "(class|struct)[ \t]+IMGO_API[ \t]+(${identifier})")
        list(APPEND classes ${CMAKE_MATCH_2})
      elseif(line MATCHES "(IMGO_C_API|EZXML_API)[^(]*[ \t*&](${identifier})[ \t]*\\(")
        list(APPEND c_functions ${CMAKE_MATCH_2})
      elseif(line MATCHES "IMGO_API[^(]*[ \t*&](${identifier})[ \t]*(\\(|$)")
        list(APPEND functions ${CMAKE_MATCH_1})
      endif()
    endforeach()
    foreach(macro IN LISTS class_macros)
      foreach(line IN LISTS lines)
        if(line MATCHES "^[ \t]*${macro}\\([ \t]*(${identifier})")
          list(APPEND classes ${CMAKE_MATCH_1})
        endif()
      endforeach()
    endforeach()
  endforeach()
  list(REMOVE_DUPLICATES classes)
  list(REMOVE_DUPLICATES functions)
  list(REMOVE_DUPLICATES c_functions)
  list(SORT classes)
  list(SORT functions)
  list(SORT c_functions)
  set(${classes_var} ${classes} PARENT_SCOPE)
  set(${functions_var} ${functions} PARENT_SCOPE)
  set(${c_functions_var} ${c_functions} PARENT_SCOPE)
endfunction()

# Included for pixmere_exported_names alone, the script writes nothing.
if(NOT DEFINED OUTPUT)
  return()
endif()
pixmere_exported_names(${SOURCE_DIR} classes functions c_functions)

# The names the compiler gives a class's vtables, type information and thunks.
set(class_prefixes "" "typeinfo?for?" "typeinfo?name?for?" "vtable?for?" "VTT?for?"
  "construction?vtable?for?*-in-" "non-virtual?thunk?to?" "virtual?thunk?to?" "covariant?return?thunk?to?")
set(script "/* Written by cmake/PixmereExports.cmake from the headers' export macros. */\n{\n  global:\n    extern \"C++\" {\n")
foreach(namespace Imgo ImgoFilters InternalFilters)
  foreach(prefix IN LISTS class_prefixes)
    string(APPEND script "      ${prefix}${namespace}::*;\n")
  endforeach()
endforeach()
foreach(class IN LISTS classes)
  foreach(prefix IN LISTS class_prefixes)
    # The class itself, its members and nested names, and its template instances.
    string(APPEND script "      ${prefix}${class};\n      ${prefix}${class}[!A-Za-z0-9_]*;\n")
  endforeach()
endforeach()
foreach(function IN LISTS functions)
  # A function, or data such as the host-services pointer.
  string(APPEND script "      ${function};\n      ${function}[!A-Za-z0-9_]*;\n")
endforeach()
string(APPEND script "    };\n")
foreach(function IN LISTS c_functions)
  string(APPEND script "    ${function};\n")
endforeach()
string(APPEND script "  local:\n    *;\n};\n")

file(WRITE ${OUTPUT} "${script}")
