# Checks the public header list and, given STAGE_DIR, writes the tree that is installed.
#   cmake -DSOURCE_DIR=<src> -DHEADER_LIST=<PixmerePublicHeaders.cmake> [-DSTAGE_DIR=<dir>] -P PublicHeaders.cmake
# The list must be closed (a listed header includes only listed headers), hold nothing
# private (*_imp.h, platform stand-ins, third-party headers) and hold every header that
# declares an exported name, codec headers too, but those listed as not installable yet.
# The staged copies include each other as <pixmere/...>, so a user needs only
# <prefix>/include on the include path.
cmake_minimum_required(VERSION 3.25)

get_filename_component(SOURCE_DIR ${SOURCE_DIR} ABSOLUTE)
include(${HEADER_LIST})
set(problems "")
macro(problem text)
  string(APPEND problems "  ${text}\n")
endmacro()

# Libraries the toolkit uses privately: a public header that needs one would make every
# user find it too.
set(third_party_headers "png\\.h|pngconf\\.h|tiff|geotiff|xtiffio|geo_|jpeglib|jerror|zlib|zconf|Imath/|OpenEXR/|openjpeg|liburing|dlfcn")

foreach(header IN LISTS PIXMERE_PUBLIC_HEADERS)
  if(header MATCHES "_imp\\.h$|^platform/|^(deved|zqdb|kernel|ecwkit|mrsidkit)/")
    problem("${header} is private and must not be installed")
  endif()
  if(NOT EXISTS ${SOURCE_DIR}/${header})
    problem("${header} is listed but does not exist")
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${header} lines REGEX "^[ \t]*#[ \t]*include")
  foreach(line IN LISTS lines)
    if(line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      if(NOT CMAKE_MATCH_1 IN_LIST PIXMERE_PUBLIC_HEADERS)
        problem("${header} includes \"${CMAKE_MATCH_1}\", which is not installed")
      endif()
    elseif(line MATCHES "#[ \t]*include[ \t]*<([^>]+)>")
      set(included ${CMAKE_MATCH_1})
      if(included MATCHES "^(${third_party_headers})")
        problem("${header} includes <${included}>, a library users do not link")
      endif()
    endif()
  endforeach()
endforeach()

# Every header that exports a name is public, but the codec headers not installable yet.
file(GLOB_RECURSE all_headers RELATIVE ${SOURCE_DIR} ${SOURCE_DIR}/*.h)
foreach(header IN LISTS PIXMERE_UNINSTALLED_EXPORTING_HEADERS)
  if(header IN_LIST PIXMERE_PUBLIC_HEADERS)
    problem("${header} is listed both as installed and as not installable")
  endif()
endforeach()
foreach(header IN LISTS all_headers)
  if(header MATCHES "_imp\\.h$" OR header IN_LIST PIXMERE_PUBLIC_HEADERS OR header IN_LIST PIXMERE_UNINSTALLED_EXPORTING_HEADERS)
    continue()
  endif()
  file(STRINGS ${SOURCE_DIR}/${header} exports REGEX "IMGO_API|IMGO_C_API|EZXML_API|visibility\\(\"default\"\\)")
  if(exports)
    problem("${header} declares exported names but is not in the public header list")
  endif()
endforeach()

if(problems)
  message(FATAL_ERROR "Public headers (${HEADER_LIST}):\n${problems}")
endif()

if(DEFINED STAGE_DIR)
  file(REMOVE_RECURSE ${STAGE_DIR})
  foreach(header IN LISTS PIXMERE_PUBLIC_HEADERS)
    file(READ ${SOURCE_DIR}/${header} text)
    string(REGEX REPLACE "#([ \t]*)include([ \t]*)\"([^\"]+)\"" "#\\1include\\2<pixmere/\\3>" text "${text}")
    file(WRITE ${STAGE_DIR}/${header} "${text}")
  endforeach()
endif()
