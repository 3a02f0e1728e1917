#!/usr/bin/env bash
# Installs what is missing, builds everything and runs every test suite.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh --sanitize
jobs=$(nproc)
echo "== native suite"
ctest --test-dir build --output-on-failure -j "$jobs"
echo "== sanitizer suite (ASan + UBSan)"
ASAN_OPTIONS=detect_leaks=1:abort_on_error=1 UBSAN_OPTIONS=print_stacktrace=1 \
  ctest --test-dir build-asan --output-on-failure -j "$jobs"
echo "== Windows suite (32-bit cross build under Wine)"
scripts/test-windows.sh
