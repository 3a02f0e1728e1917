# Cross build of the 32-bit Windows library and its tests with MinGW-w64 (i686, POSIX threads), run under Wine.
set(CMAKE_SYSTEM_NAME Windows)
set(CMAKE_SYSTEM_PROCESSOR i686)

set(NORVEX_MINGW_TRIPLET i686-w64-mingw32)
set(CMAKE_C_COMPILER ${NORVEX_MINGW_TRIPLET}-gcc-posix)
set(CMAKE_CXX_COMPILER ${NORVEX_MINGW_TRIPLET}-g++-posix)
set(CMAKE_RC_COMPILER ${NORVEX_MINGW_TRIPLET}-windres)
set(CMAKE_OBJDUMP ${NORVEX_MINGW_TRIPLET}-objdump CACHE FILEPATH "objdump of the target")

set(CMAKE_FIND_ROOT_PATH /usr/${NORVEX_MINGW_TRIPLET})
# The companions' field libraries, cross-built statically by scripts/build-windows-deps.sh; without
# the prefix the companions and adapters on them are left out of the build (pkg-config is asked only
# when it is given, and then only about the prefix).
set(NORVEX_WINDOWS_DEPS "" CACHE PATH "Prefix of the cross-built field libraries")
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES NORVEX_WINDOWS_DEPS)
if(NORVEX_WINDOWS_DEPS)
  list(APPEND CMAKE_FIND_ROOT_PATH ${NORVEX_WINDOWS_DEPS})
  set(ENV{PKG_CONFIG_LIBDIR} ${NORVEX_WINDOWS_DEPS}/lib/pkgconfig)
  set(ENV{PKG_CONFIG_PATH} "")
endif()
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_PACKAGE ONLY)

# The compiler runtime (libgcc, libstdc++, winpthread) is linked in statically,
# so Norvex.dll and the test programs need only the system's own DLLs.
set(CMAKE_EXE_LINKER_FLAGS_INIT "-static")
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-static")
set(CMAKE_MODULE_LINKER_FLAGS_INIT "-static")

# Test programs run under Wine, in a prefix of their own inside the build
# folder (scripts/wine-run.sh sets the rest of the environment).
if(NOT CMAKE_CROSSCOMPILING_EMULATOR)
  set(CMAKE_CROSSCOMPILING_EMULATOR
      ${CMAKE_CURRENT_LIST_DIR}/../scripts/wine-run.sh ${CMAKE_BINARY_DIR}/wineprefix
      CACHE STRING "Runs the cross-built test programs")
endif()
