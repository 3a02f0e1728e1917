# Run by CPack after it made the packages: rewrites the md5sums of the -dbgsym .ddeb, which
# CMake 3.25 writes with the absolute paths of its scratch folder, with paths relative to the
# package root, as dpkg and lintian read them; and gives it the documentation folder of the
# package it belongs to, as a link, the way Debian's own debug packages have it.
foreach(package ${CPACK_PACKAGE_FILES})
  if(NOT package MATCHES "\\.ddeb$")
    continue()
  endif()
  set(tree ${package}.tree)
  file(REMOVE_RECURSE ${tree})
  execute_process(COMMAND dpkg-deb -R ${package} ${tree} RESULT_VARIABLE failed)
  if(failed)
    message(FATAL_ERROR "dpkg-deb -R ${package} failed")
  endif()
  file(STRINGS ${tree}/DEBIAN/md5sums lines)
  set(fixed "")
  foreach(line ${lines})
    string(REGEX REPLACE "^([0-9a-f]+)  .*/(usr/lib/debug/.*)$" "\\1  \\2" line "${line}")
    string(APPEND fixed "${line}\n")
  endforeach()
  file(WRITE ${tree}/DEBIAN/md5sums "${fixed}")
  get_filename_component(name ${package} NAME)
  string(REGEX REPLACE "_.*" "" name "${name}")          # norvex-dbgsym
  string(REGEX REPLACE "-dbgsym$" "" owner "${name}")    # norvex
  file(MAKE_DIRECTORY ${tree}/usr/share/doc)
  file(CREATE_LINK ${owner} ${tree}/usr/share/doc/${name} SYMBOLIC)
  execute_process(COMMAND dpkg-deb --root-owner-group -Zxz -b ${tree} ${package} OUTPUT_QUIET RESULT_VARIABLE failed)
  file(REMOVE_RECURSE ${tree})
  if(failed)
    message(FATAL_ERROR "dpkg-deb -b ${package} failed")
  endif()
endforeach()
