# Makes the .deb and its -dbgsym .ddeb, checks their names, the declared dependencies, that the
# binaries are stripped, where the companions and the Debian documents are and (when lintian is
# there) that lintian finds no error; unpacks the .deb into a scratch root (dpkg -x), runs the
# unpacked norvex-scan on SAMPLES (it must find the marked notice) and builds the tiny host from
# the unpacked norvex.pc.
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

set(ddeb ${WORK_DIR}/package/norvex-dbgsym_${VERSION}_amd64.ddeb)
if(NOT EXISTS ${ddeb})
  message(FATAL_ERROR "expected the debug information in ${ddeb}")
endif()

# The shared libraries the programs link become package dependencies, and so does the OCR
# language data that the image route reads.
run(dpkg-deb -f ${deb} Depends)
foreach(dependency "libc6 \\(>= [0-9.]+\\)" "libstdc\\+\\+6" "tesseract-ocr-eng" "tesseract-ocr-chi-sim")
  if(NOT run_output MATCHES "${dependency}")
    message(FATAL_ERROR "Depends of ${deb} lacks ${dependency}: ${run_output}")
  endif()
endforeach()

set(root ${WORK_DIR}/root)
run(dpkg -x ${deb} ${root})
foreach(expected usr/lib/norvex/Kavrin.dll usr/lib/norvex/res/Pylith.dll usr/lib/norvex/res8/Pylith.dll
                 usr/share/doc/norvex/copyright usr/share/doc/norvex/changelog.gz
                 usr/share/man/man1/norvex-scan.1.gz usr/share/man/man1/norvex-dbgview.1.gz)
  if(NOT EXISTS ${root}/${expected})
    message(FATAL_ERROR "${deb} lacks ${expected}")
  endif()
endforeach()
file(GLOB companions_in_bin ${root}/usr/bin/*.dll ${root}/usr/bin/res*)
if(companions_in_bin)
  message(FATAL_ERROR "companions in /usr/bin: ${companions_in_bin}")
endif()
foreach(binary usr/lib/libnorvex.so.${VERSION} usr/bin/norvex-scan usr/lib/norvex/Kavrin.dll)
  run(readelf -S ${root}/${binary})
  if(run_output MATCHES "\\.debug_info")
    message(FATAL_ERROR "${binary} in ${deb} carries debug information")
  endif()
endforeach()
find_program(LINTIAN lintian)
if(LINTIAN)
  run(${LINTIAN} --fail-on error ${deb} ${ddeb})
endif()
file(MAKE_DIRECTORY ${WORK_DIR}/base)
run(${root}/usr/bin/norvex-scan --json --no-progress --base-folder ${WORK_DIR}/base ${SAMPLES})
if(NOT run_output MATCHES "\"FilePath\":\"[^\"]*/marked-notice.txt\",\"Result\":1")
  message(FATAL_ERROR "the unpacked norvex-scan did not report marked-notice.txt:\n${run_output}")
endif()

build_with_pkg_config(${root} ${HOST_SOURCE} ${WORK_DIR}/pc-host ${C_COMPILER} ${VERSION} "${HOST_FLAGS}")
expect_host_finds(${WORK_DIR}/base ${SAMPLES}/marked-notice.txt ${WORK_DIR}/pc-host)
