#!/usr/bin/env bash
# Configures and builds the native tree: build/ (release) and, with --sanitize, build-asan/.
set -euo pipefail
cd "$(dirname "$0")/.."
jobs=$(nproc)
build() {  # folder, extra cmake options...
  local dir=$1; shift
  cmake -S . -B "$dir" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo "$@" >/dev/null
  cmake --build "$dir" -j "$jobs"
}
build build
if [[ "${1:-}" == "--sanitize" ]]; then
  build build-asan -DNORVEX_SANITIZE=ON -DNORVEX_BENCH=OFF -DCMAKE_C_COMPILER=clang -DCMAKE_CXX_COMPILER=clang++ -DNORVEX_FUZZ=ON
fi
