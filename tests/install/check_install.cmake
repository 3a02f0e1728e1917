# Installs the build into a clean prefix and builds the tiny host against it twice: with
# find_package(Norvex) and with pkg-config. Both programs must scan SAMPLE and report one record.
#   cmake -DBUILD_DIR=.. -DWORK_DIR=.. -DHOST_DIR=.. -DSAMPLE=.. -DC_COMPILER=.. -DGENERATOR=.. -DVERSION=..
#         [-DHOST_FLAGS=<compile and link flags, such as the sanitizer's of an instrumented library>] -P check_install.cmake
include(${CMAKE_CURRENT_LIST_DIR}/host_checks.cmake)
require_variables(check_install.cmake BUILD_DIR WORK_DIR HOST_DIR SAMPLE C_COMPILER GENERATOR VERSION)

file(REMOVE_RECURSE ${WORK_DIR})
file(MAKE_DIRECTORY ${WORK_DIR}/base)
set(prefix ${WORK_DIR}/prefix)
run(${CMAKE_COMMAND} --install ${BUILD_DIR} --prefix ${prefix})

# The versioned library: libnorvex.so -> libnorvex.so.1 -> libnorvex.so.<version>.
string(REGEX MATCH "^[0-9]+" major ${VERSION})
file(GLOB_RECURSE real_library ${prefix}/*/libnorvex.so.${VERSION})
get_filename_component(libdir ${real_library} DIRECTORY)
foreach(link libnorvex.so:libnorvex.so.${major} libnorvex.so.${major}:libnorvex.so.${VERSION})
  string(REPLACE ":" ";" pair ${link})
  list(GET pair 0 name)
  list(GET pair 1 target)
  file(READ_SYMLINK ${libdir}/${name} points_to)
  if(NOT points_to STREQUAL target)
    message(FATAL_ERROR "${libdir}/${name} points to '${points_to}', expected '${target}'")
  endif()
endforeach()

# CMake: a fresh project that knows only the prefix.
run(${CMAKE_COMMAND} -S ${HOST_DIR} -B ${WORK_DIR}/cmake-host -G ${GENERATOR}
    -DCMAKE_C_COMPILER=${C_COMPILER} -DCMAKE_PREFIX_PATH=${prefix}
    "-DCMAKE_C_FLAGS=${HOST_FLAGS}" "-DCMAKE_EXE_LINKER_FLAGS=${HOST_FLAGS}")
run(${CMAKE_COMMAND} --build ${WORK_DIR}/cmake-host)
expect_host_finds(${WORK_DIR}/base ${SAMPLE} ${WORK_DIR}/cmake-host/install_host)

# pkg-config: flags from norvex.pc alone; the run finds the library through the rpath it names.
build_with_pkg_config(${prefix} ${HOST_DIR}/host.c ${WORK_DIR}/pc-host ${C_COMPILER} ${VERSION} "${HOST_FLAGS}")
expect_host_finds(${WORK_DIR}/base ${SAMPLE} ${WORK_DIR}/pc-host)
