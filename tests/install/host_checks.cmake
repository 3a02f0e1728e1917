# Shared steps of the install checks: run a command, build the tiny host from a norvex.pc, run the host.

# Ends the check when one of the named -D variables was not given to `script`.
function(require_variables script)
  foreach(var ${ARGN})
    if(NOT DEFINED ${var})
      message(FATAL_ERROR "${script} needs -D${var}=")
    endif()
  endforeach()
endfunction()

# Runs a command; a failure ends the check with its output. Sets run_output to its stdout.
function(run)
  execute_process(COMMAND ${ARGN} RESULT_VARIABLE status OUTPUT_VARIABLE out ERROR_VARIABLE err)
  if(NOT status EQUAL 0)
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "failed (${status}): ${command}\n${out}\n${err}")
  endif()
  set(run_output "${out}" PARENT_SCOPE)
endfunction()

# The host (prefixed by an emulator command when given) must report the one record of `sample`;
# `base`, an existing folder, is its working folder.
function(expect_host_finds base sample)
  run(${ARGN} ${base} ${sample})
  if(NOT run_output MATCHES "^records: 1\r?\n$")
    string(REPLACE ";" " " command "${ARGN}")
    message(FATAL_ERROR "${command} printed '${run_output}', expected 'records: 1'")
  endif()
endfunction()

# Builds `source` into `program` with the flags of the one norvex.pc below `root` (checking its
# version) and an rpath to its libdir; `extra_flags` is a command-line string.
function(build_with_pkg_config root source program c_compiler version extra_flags)
  file(GLOB_RECURSE pc_files ${root}/*/norvex.pc)
  list(LENGTH pc_files count)
  if(NOT count EQUAL 1)
    message(FATAL_ERROR "expected one norvex.pc below ${root}, found '${pc_files}'")
  endif()
  get_filename_component(pc_dir ${pc_files} DIRECTORY)
  set(ENV{PKG_CONFIG_PATH} ${pc_dir})
  set(ENV{PKG_CONFIG_LIBDIR} ${pc_dir})
  run(pkg-config --modversion norvex)
  string(STRIP "${run_output}" pc_version)
  if(NOT pc_version STREQUAL version)
    message(FATAL_ERROR "${pc_files} says version '${pc_version}', the build is ${version}")
  endif()
  run(pkg-config --cflags norvex)
  separate_arguments(cflags UNIX_COMMAND "${run_output}")
  run(pkg-config --libs norvex)
  separate_arguments(libs UNIX_COMMAND "${run_output}")
  run(pkg-config --variable=libdir norvex)
  string(STRIP "${run_output}" libdir)
  separate_arguments(flags UNIX_COMMAND "${extra_flags}")
  run(${c_compiler} -std=c11 ${flags} ${cflags} ${source} -o ${program} ${libs} -Wl,-rpath,${libdir})
endfunction()
