#!/usr/bin/env bash
# Installs the Debian packages the native build, the tests and the benchmarks need.
set -euo pipefail
packages=(
  cmake g++ make pkg-config ninja-build
  clang libclang-rt-14-dev          # libFuzzer and sanitizer runtimes
  libgtest-dev libgmock-dev googletest libbenchmark-dev
  grep
  ripgrep ugrep                     # bench/grep_compare.sh compares the matcher with them
  chromium fonts-wqy-microhei       # renders the HTML report in its test (with CJK glyphs)
  dpkg-dev                          # dpkg-shlibdeps for the .deb package
  libarchive-dev                    # the archive library Unvelo.dll
  zip unzip p7zip-full genisoimage gcab libarchive-tools dpkg   # archives made by the tests
  tar gzip bzip2 xz-utils           # tar czf / cjf / cJf in the archive tests
)
"$(dirname "$0")/apt-install.sh" "${packages[@]}"
