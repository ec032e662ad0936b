# The steps of the installed-tree tests, one per STEP:
#   prefix            install the build tree into PREFIX
#   consumer          build tests/install/consumer against PREFIX and run its program
#   find_package      build examples/ with find_package, run both programs, read their output back
#   pkg_config        build examples/region_to_gray.cpp with pkg-config's flags, the same
cmake_minimum_required(VERSION 3.25)

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " line "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${line}\n${out}\n${err}")
  endif()
  set(output "${out}" PARENT_SCOPE)
endfunction()

function(configure_and_build source binary)
  file(REMOVE_RECURSE ${binary})
  run(${CMAKE_COMMAND} -S ${source} -B ${binary} -G ${GENERATOR} -DCMAKE_CXX_COMPILER=${CXX}
      -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH=${PREFIX})
  run(${CMAKE_COMMAND} --build ${binary} -j 6)
endfunction()

# The example's gray rectangle, read back by the installed bin/pixmere, whose format
# name comes from the resource library the installed libpixmere.so found beside itself.
function(check_example program out)
  file(REMOVE ${out})
  run(${program} ${SAMPLE} ${out} 10 5 40 30)
  run(${PREFIX}/bin/pixmere info ${out})
  if(NOT output MATCHES "Portable Network Graphics \\(PNG\\)" OR NOT output MATCHES "40 x 30, gray, 8 bits per pixel")
    message(FATAL_ERROR "pixmere info ${out}:\n${output}")
  endif()
endfunction()

if(STEP STREQUAL "prefix")
  file(REMOVE_RECURSE ${PREFIX})
  run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${PREFIX})
  # The manual page comes with the program, and documents its commands.
  file(READ ${PREFIX}/share/man/man1/pixmere.1 manual)
  if(NOT manual MATCHES "\n\\.SS convert\n" OR NOT manual MATCHES "--compression NAME")
    message(FATAL_ERROR "share/man/man1/pixmere.1 is missing or does not describe the commands")
  endif()
  # What a user must not be given: implementation headers, and headers that need a
  # library the toolkit uses privately.
  file(GLOB_RECURSE private RELATIVE ${PREFIX}/include ${PREFIX}/include/*_imp.h)
  if(private)
    message(FATAL_ERROR "private headers installed: ${private}")
  endif()
  file(GLOB_RECURSE installed ${PREFIX}/include/*.h)
  foreach(header IN LISTS installed)
    file(STRINGS ${header} foreign REGEX "#[ \t]*include[ \t]*<(png|tiff|geotiff|jpeglib|zlib|Imath/|OpenEXR/|openjpeg)")
    if(foreign)
      message(FATAL_ERROR "${header} includes a library users do not link: ${foreign}")
    endif()
  endforeach()
  # The codec classes a host calls come with their headers.
  foreach(header codecs/aaigrid/aaigrid_codec.h codecs/dted/dted_properties.h codecs/doq/doq_properties.h
          codecs/dem/dem_properties.h codecs/jpeg2000/jpeg2000_properties.h codecs/tiff/tiff_format_codec.h)
    if(NOT EXISTS ${PREFIX}/include/pixmere/${header})
      message(FATAL_ERROR "${header} is not installed")
    endif()
  endforeach()
elseif(STEP STREQUAL "consumer")
  configure_and_build(${SOURCE_DIR}/tests/install/consumer ${WORK_DIR}/consumer)
  run(${WORK_DIR}/consumer/hdr_display_settings)
  run(${WORK_DIR}/consumer/codec_members)
  if(NOT output STREQUAL "codec members: ok\n")
    message(FATAL_ERROR "codec_members: ${output}")
  endif()
elseif(STEP STREQUAL "find_package")
  configure_and_build(${SOURCE_DIR}/examples ${WORK_DIR}/example)
  check_example(${WORK_DIR}/example/region_to_gray ${WORK_DIR}/example/gray.png)
  # The second example: a 64 x 48 resize turned a quarter turn is 48 x 64; the view is 64 x 64.
  file(REMOVE ${WORK_DIR}/example/turned.png ${WORK_DIR}/example/turned-view.png)
  run(${WORK_DIR}/example/resize_and_turn ${SAMPLE} ${WORK_DIR}/example/turned.png 64 48 90)
  run(${PREFIX}/bin/pixmere info ${WORK_DIR}/example/turned.png)
  if(NOT output MATCHES "frame 0: 48 x 64")
    message(FATAL_ERROR "pixmere info turned.png:\n${output}")
  endif()
  run(${PREFIX}/bin/pixmere info ${WORK_DIR}/example/turned-view.png)
  if(NOT output MATCHES "frame 0: 64 x 64")
    message(FATAL_ERROR "pixmere info turned-view.png:\n${output}")
  endif()
  run(${WORK_DIR}/example/resize_and_turn ${SAMPLE} ${WORK_DIR}/example/tilted.png 64 48 30)
elseif(STEP STREQUAL "pkg_config")
  set(ENV{PKG_CONFIG_PATH} ${PREFIX}/${LIBDIR}/pkgconfig)
  run(${PKG_CONFIG} --cflags --libs pixmere)
  string(STRIP "${output}" flags)
  separate_arguments(flags UNIX_COMMAND "${flags}")
  file(MAKE_DIRECTORY ${WORK_DIR}/example-pc)
  run(${CXX} -std=c++20 -Wall -Wextra -o ${WORK_DIR}/example-pc/region_to_gray ${SOURCE_DIR}/examples/region_to_gray.cpp
      ${flags} -Wl,-rpath,${PREFIX}/${LIBDIR})
  check_example(${WORK_DIR}/example-pc/region_to_gray ${WORK_DIR}/example-pc/gray.png)
else()
  message(FATAL_ERROR "unknown STEP '${STEP}'")
endif()
