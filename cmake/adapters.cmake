# Companion-library adapters: src/adapters/<name>/ is built into norvex_core only when its library is found.
#
#   norvex_adapter(<name> PKG_CONFIG <module> [TARGET <library>] FEATURE "<what it enables>")
#
# looks <module> up with pkg-config. When found, the sources of src/adapters/<name>/ join
# norvex_core (or the layer library TARGET, which companions may link too), the library is
# linked and NORVEX_HAS_<NAME>=1 is defined for it and what links it; otherwise the adapter is
# left out. norvex_adapter_summary() prints one line per adapter.

find_package(PkgConfig QUIET)

function(norvex_adapter name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "PKG_CONFIG;TARGET;FEATURE" "")
  if(NOT arg_TARGET)
    set(arg_TARGET norvex_core)
  endif()
  if(arg_UNPARSED_ARGUMENTS OR NOT arg_PKG_CONFIG OR NOT arg_FEATURE)
    message(FATAL_ERROR "usage: norvex_adapter(<name> PKG_CONFIG <module> FEATURE \"<what it enables>\"), "
                        "got norvex_adapter(${name} ${arg_UNPARSED_ARGUMENTS})")
  endif()
  set(folder ${PROJECT_SOURCE_DIR}/src/adapters/${name})
  file(GLOB sources CONFIGURE_DEPENDS ${folder}/*.cpp)
  if(NOT sources)
    message(FATAL_ERROR "norvex_adapter(${name}): no sources in ${folder}")
  endif()
  string(MAKE_C_IDENTIFIER ${name} id)
  string(TOUPPER ${id} id)

  set(state off)
  # The build machine's pkg-config describes its own libraries; a cross build asks it only about
  # the prefix of cross-built libraries.
  if(PKG_CONFIG_FOUND AND (NOT CMAKE_CROSSCOMPILING OR NORVEX_WINDOWS_DEPS))
    pkg_check_modules(NORVEX_ADAPTER_${id} QUIET IMPORTED_TARGET GLOBAL ${arg_PKG_CONFIG})
    if(NORVEX_ADAPTER_${id}_FOUND)
      target_sources(${arg_TARGET} PRIVATE ${sources})
      target_link_libraries(${arg_TARGET} PRIVATE PkgConfig::NORVEX_ADAPTER_${id})
      target_compile_definitions(${arg_TARGET} PUBLIC NORVEX_HAS_${id}=1)
      set(state on)
    endif()
  endif()
  set_property(GLOBAL APPEND PROPERTY NORVEX_ADAPTER_SUMMARY "${name}: ${state} (${arg_FEATURE})")
endfunction()

# One "-- Norvex feature <name>: on/off (<what it enables>)" line per adapter, in registration order.
function(norvex_adapter_summary)
  get_property(lines GLOBAL PROPERTY NORVEX_ADAPTER_SUMMARY)
  foreach(line IN LISTS lines)
    message(STATUS "Norvex feature ${line}")
  endforeach()
endfunction()
