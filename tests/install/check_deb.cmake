# Makes the .deb, checks its name and declared dependencies, unpacks it into a scratch root
# (dpkg -x), runs the unpacked norvex-scan on SAMPLES (it must find the marked notice) and builds
# the tiny host from the unpacked norvex.pc.
#   cmake -DBUILD_DIR=.. -DWORK_DIR=.. -DSAMPLES=.. -DVERSION=.. -DHOST_SOURCE=.. -DC_COMPILER=..
#         [-DHOST_FLAGS=..] -P check_deb.cmake
include(${CMAKE_CURRENT_LIST_DIR}/host_checks.cmake)
require_variables(check_deb.cmake BUILD_DIR WORK_DIR SAMPLES VERSION HOST_SOURCE C_COMPILER)

file(REMOVE_RECURSE ${WORK_DIR})
run(cpack -G DEB --config ${BUILD_DIR}/CPackConfig.cmake -B ${WORK_DIR}/package)
set(deb ${WORK_DIR}/package/norvex_${VERSION}_amd64.deb)
if(NOT EXISTS ${deb})
  file(GLOB made ${WORK_DIR}/package/*.deb)
  message(FATAL_ERROR "expected ${deb}, cpack made '${made}'")
endif()

# The shared libraries the programs link become package dependencies.
run(dpkg-deb -f ${deb} Depends)
if(NOT run_output MATCHES "libc6 \\(>= [0-9.]+\\)" OR NOT run_output MATCHES "libstdc\\+\\+6")
  message(FATAL_ERROR "Depends of ${deb} lacks libc6 or libstdc++6: ${run_output}")
endif()

set(root ${WORK_DIR}/root)
run(dpkg -x ${deb} ${root})
file(MAKE_DIRECTORY ${WORK_DIR}/base)
run(${root}/usr/bin/norvex-scan --json --no-progress --base-folder ${WORK_DIR}/base ${SAMPLES})
if(NOT run_output MATCHES "\"FilePath\":\"[^\"]*/marked-notice.txt\",\"Result\":1")
  message(FATAL_ERROR "the unpacked norvex-scan did not report marked-notice.txt:\n${run_output}")
endif()

build_with_pkg_config(${root} ${HOST_SOURCE} ${WORK_DIR}/pc-host ${C_COMPILER} ${VERSION} "${HOST_FLAGS}")
expect_host_finds(${WORK_DIR}/base ${SAMPLES}/marked-notice.txt ${WORK_DIR}/pc-host)
