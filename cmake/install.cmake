# Install rules, the CMake package and norvex.pc, and what CPack makes of them: a .deb on Linux, a zip on Windows.
#
# Linux layout below the prefix (the .deb uses /usr):
#   lib/libnorvex.so.1.0.0 (+ libnorvex.so.1, libnorvex.so)   the library; its companion libraries
#                                                             go beside it, where module loading looks first
#   include/norvex/norvex.h                                   the public header
#   lib/norvex/ (res/, res8/)                                 the companion programs (NORVEX_COMPANION_INSTALL_DIR)
#   bin/norvex-scan, bin/norvex-dbgview                       the tools
#   lib/cmake/Norvex/, lib/pkgconfig/norvex.pc                find_package(Norvex) and pkg-config
#   share/doc/norvex/                                         README, docs/, LICENSE; copyright and changelog.gz
#   share/man/man1/                                           norvex-scan.1.gz, norvex-dbgview.1.gz
include(GNUInstallDirs)
include(CMakePackageConfigHelpers)

set(NORVEX_DOC_FILES ${PROJECT_SOURCE_DIR}/README.md ${PROJECT_SOURCE_DIR}/docs/ARCHITECTURE.md
                     ${PROJECT_SOURCE_DIR}/docs/WINDOWS.md ${PROJECT_SOURCE_DIR}/docs/norvex-scan.md
                     ${PROJECT_SOURCE_DIR}/LICENSE)
set(CPACK_PACKAGE_NAME norvex)
set(CPACK_PACKAGE_VENDOR "Norvex developers")
set(norvex_default_maintainer "Norvex developers <norvex-dev@example.org>")
set(NORVEX_PACKAGE_MAINTAINER "${norvex_default_maintainer}" CACHE STRING
    "Maintainer field of the .deb: name <address> of whoever publishes the package")
# Debian's tools refuse an address on localhost, the default of earlier build trees.
if(NORVEX_PACKAGE_MAINTAINER MATCHES "@localhost>$")
  set(NORVEX_PACKAGE_MAINTAINER "${norvex_default_maintainer}" CACHE STRING
      "Maintainer field of the .deb: name <address> of whoever publishes the package" FORCE)
endif()
set(CPACK_PACKAGE_CONTACT "${NORVEX_PACKAGE_MAINTAINER}")
set(CPACK_PACKAGE_DESCRIPTION_SUMMARY "file-content inspection library: finds the files whose text holds a keyword")
set(CPACK_PACKAGE_VERSION ${PROJECT_VERSION})

# The companion libraries the build made (each registers itself), loaded from beside the library.
get_property(NORVEX_COMPANION_LIBRARIES GLOBAL PROPERTY NORVEX_COMPANION_LIBRARIES)

if(WIN32)
  # The zip: Norvex.dll with the companion libraries beside it, norvex-scan.exe with the companion
  # programs as the lookup finds them beside a host (companions/), its import library (Norvex.lib)
  # and the header.
  set(zip_programs norvex ${NORVEX_COMPANION_LIBRARIES})
  if(TARGET norvex-scan)
    list(APPEND zip_programs norvex-scan)
  endif()
  install(TARGETS ${zip_programs} RUNTIME DESTINATION .)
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

# Three components, one .deb each, as Debian splits a library: "library" (libnorvex1: the
# library, its companion libraries and programs), "development" (libnorvex-dev: header, the
# libnorvex.so link, the CMake package, norvex.pc) and "tools" (norvex-tools: norvex-scan,
# norvex-dbgview, their man pages). `cmake --install` installs all three.
install(TARGETS norvex EXPORT NorvexTargets LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library
        NAMELINK_COMPONENT development)
if(NORVEX_COMPANION_LIBRARIES)
  install(TARGETS ${NORVEX_COMPANION_LIBRARIES} LIBRARY DESTINATION ${CMAKE_INSTALL_LIBDIR} COMPONENT library)
endif()
set_target_properties(norvex PROPERTIES EXPORT_NAME norvex)
install(FILES ${PROJECT_SOURCE_DIR}/include/norvex/norvex.h DESTINATION ${CMAKE_INSTALL_INCLUDEDIR}/norvex
        COMPONENT development)
install(TARGETS norvex-scan norvex-dbgview RUNTIME DESTINATION ${CMAKE_INSTALL_BINDIR} COMPONENT tools)
# norvex-scan finds the library relative to itself, so any prefix (or an unpacked .deb) works.
file(RELATIVE_PATH bin_to_lib /prefix/${CMAKE_INSTALL_BINDIR} /prefix/${CMAKE_INSTALL_LIBDIR})
set_target_properties(norvex-scan PROPERTIES INSTALL_RPATH "$ORIGIN/${bin_to_lib}")

# The changelog and the man pages, compressed as Debian keeps them (gzip -9n: no name, no time).
find_program(NORVEX_GZIP gzip REQUIRED)
set(compressed "")
foreach(source packaging/changelog docs/man/norvex-scan.1 docs/man/norvex-dbgview.1)
  get_filename_component(name ${source} NAME)
  add_custom_command(OUTPUT ${PROJECT_BINARY_DIR}/packaging/${name}.gz
                     COMMAND ${CMAKE_COMMAND} -E make_directory ${PROJECT_BINARY_DIR}/packaging
                     COMMAND ${NORVEX_GZIP} -9nc ${PROJECT_SOURCE_DIR}/${source} > ${PROJECT_BINARY_DIR}/packaging/${name}.gz
                     DEPENDS ${PROJECT_SOURCE_DIR}/${source} VERBATIM)
  list(APPEND compressed ${PROJECT_BINARY_DIR}/packaging/${name}.gz)
endforeach()
add_custom_target(norvex_package_documents ALL DEPENDS ${compressed})
install(FILES ${PROJECT_BINARY_DIR}/packaging/norvex-scan.1.gz ${PROJECT_BINARY_DIR}/packaging/norvex-dbgview.1.gz
        DESTINATION ${CMAKE_INSTALL_MANDIR}/man1 COMPONENT tools)
# Every package has its copyright and changelog in share/doc/<package>; the documentation goes
# with the library.
install(FILES ${NORVEX_DOC_FILES} DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/libnorvex1 COMPONENT library)
set(package_of_library libnorvex1)
set(package_of_development libnorvex-dev)
set(package_of_tools norvex-tools)
foreach(component library development tools)
  string(TOUPPER ${component} upper)
  install(FILES ${PROJECT_SOURCE_DIR}/packaging/copyright ${PROJECT_BINARY_DIR}/packaging/changelog.gz
          DESTINATION ${CMAKE_INSTALL_DATAROOTDIR}/doc/${package_of_${component}} COMPONENT ${component})
  set(CPACK_DEBIAN_${upper}_PACKAGE_NAME ${package_of_${component}})
endforeach()

set(cmake_dir ${CMAKE_INSTALL_LIBDIR}/cmake/Norvex)
install(EXPORT NorvexTargets NAMESPACE Norvex:: DESTINATION ${cmake_dir} COMPONENT development)
configure_package_config_file(${PROJECT_SOURCE_DIR}/cmake/NorvexConfig.cmake.in
                              ${PROJECT_BINARY_DIR}/NorvexConfig.cmake INSTALL_DESTINATION ${cmake_dir})
write_basic_package_version_file(${PROJECT_BINARY_DIR}/NorvexConfigVersion.cmake
                                 COMPATIBILITY SameMajorVersion)
install(FILES ${PROJECT_BINARY_DIR}/NorvexConfig.cmake ${PROJECT_BINARY_DIR}/NorvexConfigVersion.cmake
        DESTINATION ${cmake_dir} COMPONENT development)

file(RELATIVE_PATH NORVEX_PC_TO_PREFIX /prefix/${CMAKE_INSTALL_LIBDIR}/pkgconfig /prefix)
string(REGEX REPLACE "/$" "" NORVEX_PC_TO_PREFIX "${NORVEX_PC_TO_PREFIX}")
configure_file(${PROJECT_SOURCE_DIR}/cmake/norvex.pc.in ${PROJECT_BINARY_DIR}/norvex.pc @ONLY)
install(FILES ${PROJECT_BINARY_DIR}/norvex.pc DESTINATION ${CMAKE_INSTALL_LIBDIR}/pkgconfig COMPONENT development)

# libnorvex1_<version>_amd64.deb, libnorvex-dev_… and norvex-tools_…, stripped, with the debug
# information in <package>-dbgsym_<version>_amd64.ddeb. dpkg-shlibdeps turns the libraries the
# binaries link into Depends; the library adds the OCR language data its image route reads, the
# others depend on the library of their version.
set(CPACK_GENERATOR DEB)
set(CPACK_DEB_COMPONENT_INSTALL ON)
set(CPACK_COMPONENTS_ALL library development tools)
set(CPACK_PACKAGING_INSTALL_PREFIX /usr)
set(CPACK_DEBIAN_FILE_NAME DEB-DEFAULT)
set(CPACK_DEBIAN_PACKAGE_PRIORITY optional)
set(CPACK_DEBIAN_PACKAGE_HOMEPAGE "https://norvex.example.org/")
# The long descriptions below the shared summary line; CPack indents them and writes an empty
# line as " .".
set(norvex_about "Norvex finds every file whose text holds one of a set of keywords:
plain text in UTF-8, UTF-16 or GBK, PDF and office documents through a
converter companion, images through OCR, archives member by member, CAD
drawings and mail.")
set(CPACK_COMPONENT_LIBRARY_DESCRIPTION "${norvex_about}

This package holds the library libnorvex.so.1 and its companion programs.")
set(CPACK_COMPONENT_DEVELOPMENT_DESCRIPTION "${norvex_about}

This package holds the header, the CMake package and norvex.pc.")
set(CPACK_COMPONENT_TOOLS_DESCRIPTION "${norvex_about}

This package holds norvex-scan, a search with grep's options, and
norvex-dbgview, the viewer of the library's diagnostic output.")
set(CPACK_DEBIAN_LIBRARY_PACKAGE_SECTION libs)
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_SECTION libdevel)
set(CPACK_DEBIAN_TOOLS_PACKAGE_SECTION utils)
set(CPACK_DEBIAN_LIBRARY_PACKAGE_DEPENDS "tesseract-ocr-eng, tesseract-ocr-chi-sim")
set(CPACK_DEBIAN_DEVELOPMENT_PACKAGE_DEPENDS "libnorvex1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_TOOLS_PACKAGE_DEPENDS "libnorvex1 (= ${PROJECT_VERSION})")
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS ON)
# norvex-scan links libnorvex.so.1 of the library package, which dpkg-shlibdeps finds here.
set(CPACK_DEBIAN_PACKAGE_SHLIBDEPS_PRIVATE_DIRS ${PROJECT_BINARY_DIR})
set(CPACK_DEBIAN_PACKAGE_GENERATE_SHLIBS ON)
# Splitting the debug information off strips the packaged binaries (objcopy --strip-unneeded).
set(CPACK_DEBIAN_DEBUGINFO_PACKAGE ON)
set(CPACK_POST_BUILD_SCRIPTS ${PROJECT_SOURCE_DIR}/cmake/repack_dbgsym.cmake)
# The library folder is re-indexed by dpkg's ldconfig trigger.
set(CPACK_DEBIAN_LIBRARY_PACKAGE_CONTROL_EXTRA ${PROJECT_SOURCE_DIR}/packaging/triggers)
include(CPack)
