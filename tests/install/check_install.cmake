# Installs the build into a clean prefix and builds the tiny host against it twice: with
# find_package(Norvex) and with pkg-config. Both programs must scan SAMPLE and report one record.
#   cmake -DBUILD_DIR=.. -DWORK_DIR=.. -DHOST_DIR=.. -DSAMPLE=.. -DC_COMPILER=.. -DGENERATOR=.. -DVERSION=..
#         [-DHOST_FLAGS=<compile and link flags, such as the sanitizer's of an instrumented library>] -P check_install.cmake
foreach(var BUILD_DIR WORK_DIR HOST_DIR SAMPLE C_COMPILER GENERATOR VERSION)
  if(NOT DEFINED ${var})
    message(FATAL_ERROR "check_install.cmake needs -D${var}=")
  endif()
endforeach()

function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The host must say it found the sample, from a working folder of its own.
function(expect_host_finds program)
  file(MAKE_DIRECTORY ${WORK_DIR}/base)
  run(${program} ${WORK_DIR}/base ${SAMPLE})
  if(NOT run_output STREQUAL "records: 1\n")
    message(FATAL_ERROR "${program} printed '${run_output}', expected 'records: 1'")
  endif()
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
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
expect_host_finds(${WORK_DIR}/cmake-host/install_host)

# pkg-config: flags from norvex.pc alone; the run finds the library through the rpath it names.
file(GLOB_RECURSE pc_files ${prefix}/*/norvex.pc)
list(LENGTH pc_files count)
if(NOT count EQUAL 1)
  message(FATAL_ERROR "expected one norvex.pc below ${prefix}, found '${pc_files}'")
endif()
get_filename_component(pc_dir ${pc_files} DIRECTORY)
set(ENV{PKG_CONFIG_PATH} ${pc_dir})
set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
run(pkg-config --cflags norvex)
separate_arguments(cflags UNIX_COMMAND "${run_output}")
run(pkg-config --libs norvex)
separate_arguments(libs UNIX_COMMAND "${run_output}")
run(pkg-config --variable=libdir norvex)
string(STRIP "${run_output}" libdir)
run(pkg-config --modversion norvex)
string(STRIP "${run_output}" version)
if(NOT version STREQUAL VERSION)
  message(FATAL_ERROR "norvex.pc says version '${version}', the build is ${VERSION}")
endif()
separate_arguments(host_flags UNIX_COMMAND "${HOST_FLAGS}")
run(${C_COMPILER} -std=c11 ${host_flags} ${cflags} ${HOST_DIR}/host.c -o ${WORK_DIR}/pc-host ${libs} -Wl,-rpath,${libdir})
expect_host_finds(${WORK_DIR}/pc-host)
