#!/usr/bin/env bash
# Cross-builds Norvex.dll and the Windows test programs (32-bit, MinGW-w64) into build-windows/ or the folder given.
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
scripts/install-deps-windows.sh
# The companions' field libraries: a prefix from the cache, or built from Debian's sources.
deps=$(scripts/build-windows-deps.sh)
# A new prefix (a changed recipe or new source versions) voids what CMake found in the one the
# folder was last configured with.
configured=$dir/norvex-windows-deps.prefix
if [[ -f $dir/CMakeCache.txt && "$(cat "$configured" 2>/dev/null)" != "$deps" ]]; then
  rm -f "$dir/CMakeCache.txt"
fi
cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo \
  -DCMAKE_TOOLCHAIN_FILE=cmake/toolchain-mingw-i686.cmake -DNORVEX_WINDOWS_DEPS="$deps" >/dev/null
echo "$deps" > "$configured"
cmake --build "$dir" -j "$(nproc)"
# The zip for hosts: Norvex.dll, its import library, the header and the docs.
cmake --build "$dir" --target package
