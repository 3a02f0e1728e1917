# Makes the Windows zip, checks that it holds Norvex.dll, Norvex.lib, the header and the docs, then
# builds the tiny host against the unpacked zip alone and runs it under the emulator on SAMPLE.
#   cmake -DBUILD_DIR=.. -DWORK_DIR=.. -DVERSION=.. -DC_COMPILER=.. -DHOST_SOURCE=.. -DSAMPLE=..
#         -DEMULATOR=<command;args> -P check_zip.cmake
include(${CMAKE_CURRENT_LIST_DIR}/host_checks.cmake)
require_variables(check_zip.cmake BUILD_DIR WORK_DIR VERSION C_COMPILER HOST_SOURCE SAMPLE EMULATOR)

# A Linux path as the Windows program sees it through Wine's Z: drive.
function(windows_path path out)
  string(REPLACE "/" "\\" converted "Z:${path}")
  set(${out} "${converted}" PARENT_SCOPE)
endfunction()

file(REMOVE_RECURSE ${WORK_DIR})
run(cpack -G ZIP --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR})
set(zip ${WORK_DIR}/norvex-${VERSION}-win32.zip)
if(NOT EXISTS ${zip})
  message(FATAL_ERROR "cpack did not make ${zip}")
endif()
set(unpacked ${WORK_DIR}/unpacked)
file(ARCHIVE_EXTRACT INPUT ${zip} DESTINATION ${unpacked})
foreach(file Norvex.dll lib/Norvex.lib include/norvex/norvex.h doc/README.md)
  if(NOT EXISTS ${unpacked}/${file})
    file(GLOB_RECURSE held RELATIVE ${unpacked} ${unpacked}/*)
    message(FATAL_ERROR "${zip} lacks ${file}; it holds: ${held}")
  endif()
endforeach()

# The host links Norvex.lib by the header's __stdcall names and runs beside Norvex.dll.
run(${C_COMPILER} -std=c11 -I${unpacked}/include ${HOST_SOURCE} -L${unpacked}/lib -l:Norvex.lib
    -o ${unpacked}/install_host.exe)
file(MAKE_DIRECTORY ${WORK_DIR}/base)
windows_path(${WORK_DIR}/base base)
windows_path(${SAMPLE} sample)
expect_host_finds(${base} ${sample} ${EMULATOR} ${unpacked}/install_host.exe)
