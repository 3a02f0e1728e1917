# Install rules, the CMake package and norvex.pc, and what CPack makes of them: a .deb on Linux, a zip on Windows.
#
# Linux layout below the prefix (the .deb uses /usr):
#   lib/libnorvex.so.1.0.0 (+ libnorvex.so.1, libnorvex.so)   the library; its companion libraries
#                                                             go beside it, where module loading looks first
#   include/norvex/norvex.h                                   the public header
#   bin/norvex-scan, bin/norvex-dbgview                       the tools; companion programs go beside the host
#                                                             executable, the folder the lookup rule ends in
#   lib/cmake/Norvex/, lib/pkgconfig/norvex.pc                find_package(Norvex) and pkg-config
#   share/doc/norvex/                                         README and docs/
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NORVEX_DOC_FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
                     ${PROJECT_SOURCE_DIR}/docs/WINDOWS.md ${PROJECT_SOURCE_DIR}/docs/norvex-scan.md)
set(CPACK_PACKAGE_NAME norvex)
set(CPACK_PACKAGE_VENDOR "Norvex developers")
set(NORVEX_PACKAGE_MAINTAINER "Norvex developers <norvex-dev@localhost>" CACHE STRING
    "Maintainer field of the .deb: name <address> of whoever publishes the package")
set(CPACK_PACKAGE_CONTACT "${NORVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file-content inspection library: finds the files whose text holds a keyword")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

# The companion libraries the build made (each registers itself), loaded from beside the library.
get_property(NORVEX_COMPANION_LIBRARIES GLOBAL PROPERTY NORVEX_COMPANION_LIBRARIES)

if(WIN32)
  # The zip: Norvex.dll with the companion libraries beside it, norvex-scan.exe with the companion
  # programs as the lookup finds them beside a host (companions/), its import library (Norvex.lib)
  # and the header.
  install(TARGETS norvex ${NORVEX_COMPANION_LIBRARIES} norvex-scan RUNTIME DESTINATION .)
  install(FILES ${PROJECT_BINARY_DIR}/Norvex.lib DESTINATION lib)
  install(FILES ${PROJECT_SOURCE_DIR}/include/norvex/norvex.h DESTINATION include/norvex)
  install(FILES ${NORVEX_DOC_FILES} DESTINATION doc)
  set(CPACK_GENERATOR ZIP)
  set(CPACK_STRIP_FILES ON)   # the debugging information stays in the build folder
  set(CPACK_PACKAGE_FILE_NAME norvex-${PROJECT_VERSION}-win32)
  set(CPACK_INCLUDE_TOPLEVEL_DIRECTORY OFF)
  include(CPack)
  return()
endif()

install(TARGETS norvex EXPORT NorvexTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
if(NORVEX_COMPANION_LIBRARIES)
  install(TARGETS ${NORVEX_COMPANION_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR})
endif()
set_target_properties(norvex PROPERTIES EXPORT_NAME norvex)
install(FILES ${PROJECT_SOURCE_DIR}/include/norvex/norvex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/norvex)
install(TARGETS norvex-scan norvex-dbgview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR})
# norvex-scan finds the library relative to itself, so any prefix (or an unpacked .deb) works.
file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(norvex-scan PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")
install(FILES ${NORVEX_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/norvex)

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Norvex)
install(EXPORT NorvexTargets NAMESPACE Norvex:: DESTINATION ${cmake_dir})
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NorvexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/NorvexConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/NorvexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NorvexConfig.cmake ${PROJECT_BINARY_DIR}/NorvexConfigVersion.cmake
        DESTINATION ${cmake_dir})

file(RELATIVE_PATH NORVEX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" NORVEX_PC_TO_PREFIX "${NORVEX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/norvex.pc.in ${PROJECT_BINARY_DIR}/norvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/norvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig)

# norvex_<version>_amd64.deb; dpkg-shlibdeps turns the libraries the binaries link into Depends.
set(CPACK_GENERATOR DEB)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
include(CPack)
