# The package files of the installed library: find_package(Pixmere) and pkg-config pixmere.
include(CMakePackageConfigHelpers)

set(PIXMERE_CMAKE_DIR ${CMAKE_INSTALL_LIBDIR}/cmake/Pixmere)
install(EXPORT PixmereTargets NAMESPACE Pixmere:: DESTINATION ${PIXMERE_CMAKE_DIR})
configure_package_config_file(${CMAKE_CURRENT_LIST_DIR}/PixmereConfig.cmake.in
  ${PROJECT_BINARY_DIR}/PixmereConfig.cmake INSTALL_DESTINATION ${PIXMERE_CMAKE_DIR})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/PixmereConfigVersion.cmake
  COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/PixmereConfig.cmake ${PROJECT_BINARY_DIR}/PixmereConfigVersion.cmake
  DESTINATION ${PIXMERE_CMAKE_DIR})

# pkg-config's ${pcfiledir} is <libdir>/pkgconfig: the prefix is the way back from there.
if(IS_ABSOLUTE ${CMAKE_INSTALL_LIBDIR})
  message(FATAL_ERROR "pixmere.pc needs CMAKE_INSTALL_LIBDIR relative to the prefix")
endif()
file(RELATIVE_PATH PIXMERE_PC_PREFIX_FROM_PCDIR /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" PIXMERE_PC_PREFIX_FROM_PCDIR "${PIXMERE_PC_PREFIX_FROM_PCDIR}")
configure_file(${CMAKE_CURRENT_LIST_DIR}/pixmere.pc.in ${PROJECT_BINARY_DIR}/pixmere.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/pixmere.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)
