#!/usr/bin/env bash
# Installs what the build needs, builds only what the demo runs (build-demo/: the library, its
# companions and norvex-scan; no tests, no benchmarks) and scans samples/ with norvex-scan.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh --build
cmake -S . -B build-demo -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DNORVEX_TESTS=OFF -DNORVEX_BENCH=OFF > /dev/null
cmake --build build-demo -j "$(nproc)"
echo
echo "== norvex-scan --exclude-keyword 已解密 samples/   (default keywords 机密|秘密|绝密|[secret])"
echo
exec build-demo/tools/norvex-scan/norvex-scan --exclude-keyword 已解密 samples/
