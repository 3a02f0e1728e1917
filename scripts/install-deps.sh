#!/usr/bin/env bash
# Installs the Debian packages the native build, the tests and the benchmarks need.
set -euo pipefail
packages=(
  cmake g++ make pkg-config ninja-build
  clang libclang-rt-14-dev          # libFuzzer and sanitizer runtimes
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  grep
)
missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed' || missing+=("$p")
done
if ((${#missing[@]})); then
  export DEBIAN_FRONTEND=noninteractive
  apt-get update
  apt-get install -y --no-install-recommends "${missing[@]}"
fi
