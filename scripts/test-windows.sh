#!/usr/bin/env bash
# Cross-builds the Windows tree and runs its test suite under Wine: test-windows.sh [build folder].
set -euo pipefail
cd "$(dirname "$0")/.."
dir=${1:-build-windows}
scripts/build-windows.sh "$dir"
prefix="$PWD/$dir/wineprefix"
# One prefix, made before ctest starts the programs in parallel.
scripts/wine-run.sh "$prefix" wineboot -i >/dev/null 2>&1
status=0
ctest --test-dir "$dir" --output-on-failure -j "$(nproc)" || status=$?
WINEPREFIX="$prefix" wineserver -k || true
# The automation tests' own prefix (made and registered by their CTest fixture).
WINEPREFIX="$PWD/$dir/wineprefix-automation" wineserver -k 2>/dev/null || true
exit "$status"
