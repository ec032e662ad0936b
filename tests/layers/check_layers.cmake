# Checks that the sources include only their own folder and the layers below it.
#   cmake -DROOT=<source tree> -P check_layers.cmake
# Every #include "..." of src/, platform/ and tools/ is resolved (beside the including
# file, then under src/, then under platform/) and its folder's layer compared with the
# including file's. Folders on one line are siblings: neither includes the other.
cmake_minimum_required(VERSION 3.25)

# The layers, lowest first. src/codecs/* stands for each format's folder; src/codecs
# alone for the files directly in src/codecs/ (the built-in codec table).
set(layers
  "src/runtime"
  "platform/kernel platform/zqdb"
  "platform/deved"
  "platform/ecwkit platform/mrsidkit"
  "src/image"
  "src/transform"
  "src/filters"
  "src/codec"
  "src/codecs/*"
  "src/codecs"
  "src/host"
  "tools")

# Format folders that build on another format's folder (folder>included folder): the RLC
# codec reads the IG4 trailer and raster edits; QBTiff is stored inside TIFF and builds on its codec.
# A GeoJP2 box is a degenerate GeoTIFF: the JPEG 2000 codec reads it with the GeoTIFF code.
set(format_uses "src/codecs/rlc>src/codecs/ig4" "src/codecs/qbtiff>src/codecs/tiff" "src/codecs/jpeg2000>src/codecs/tiff")

if(NOT DEFINED ROOT)
  message(FATAL_ERROR "check_layers.cmake needs -DROOT=<source tree>")
endif()
get_filename_component(ROOT ${ROOT} ABSOLUTE)

# The folder a file belongs to (as written in the layers) in folder_var, its layer
# number in layer_var; -1 for a file outside every layer.
function(layer_of path folder_var layer_var)
  set(folder "")
  if(path MATCHES "^src/codecs/([^/]+)/")
    set(folder "src/codecs/${CMAKE_MATCH_1}")
    set(pattern "src/codecs/*")
  elseif(path MATCHES "^(src|platform)/([^/]+)/")
    set(folder "${CMAKE_MATCH_1}/${CMAKE_MATCH_2}")
    set(pattern ${folder})
  elseif(path MATCHES "^tools/")
    set(folder "tools")
    set(pattern "tools")
  endif()
  set(found -1)
  set(index 0)
  foreach(line IN LISTS layers)
    string(REPLACE " " ";" members "${line}")
    if(pattern IN_LIST members)
      set(found ${index})
    endif()
    math(EXPR index "${index} + 1")
  endforeach()
  set(${folder_var} "${folder}" PARENT_SCOPE)
  set(${layer_var} ${found} PARENT_SCOPE)
endfunction()

set(problems "")
set(checked 0)
file(GLOB_RECURSE sources RELATIVE ${ROOT}
  ${ROOT}/src/*.h ${ROOT}/src/*.cpp ${ROOT}/platform/*.h ${ROOT}/platform/*.cpp
  ${ROOT}/tools/*.h ${ROOT}/tools/*.cpp)
foreach(source IN LISTS sources)
  layer_of(${source} from from_layer)
  if(from_layer LESS 0)
    string(APPEND problems "  ${source} is in no layer: add its folder to the layers of check_layers.cmake\n")
    continue()
  endif()
  get_filename_component(source_dir ${source} DIRECTORY)
  file(STRINGS ${ROOT}/${source} lines REGEX "^[ \t]*#[ \t]*include[ \t]*\"")
  foreach(line IN LISTS lines)
    if(NOT line MATCHES "#[ \t]*include[ \t]*\"([^\"]+)\"")
      continue()
    endif()
    set(name ${CMAKE_MATCH_1})
    set(target "")
    foreach(base IN ITEMS ${source_dir} src platform)
      if(EXISTS ${ROOT}/${base}/${name})
        file(RELATIVE_PATH target ${ROOT} ${ROOT}/${base}/${name})
        break()
      endif()
    endforeach()
    if(target STREQUAL "")
      string(APPEND problems "  ${source} includes \"${name}\", which is not in src/, platform/ or beside it\n")
      continue()
    endif()
    math(EXPR checked "${checked} + 1")
    layer_of(${target} to to_layer)
    if(to STREQUAL from OR "${from}>${to}" IN_LIST format_uses)
      continue()
    endif()
    if(to_layer LESS 0 OR NOT to_layer LESS from_layer)
      string(APPEND problems "  ${source} (${from}) includes \"${name}\" (${to}), which is not below it\n")
    endif()
  endforeach()
endforeach()

if(problems)
  string(REPLACE ";" " < " order "${layers}")
  message(FATAL_ERROR "Layering (${order}):\n${problems}")
endif()
message(STATUS "Layering: ${checked} includes checked, none reaches up or sideways")
