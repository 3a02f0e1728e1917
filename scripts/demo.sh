#!/usr/bin/env bash
# Installs what is missing, builds build/ and scans samples/ with norvex-scan, printing the findings.
set -euo pipefail
cd "$(dirname "$0")/.."
scripts/install-deps.sh
scripts/build.sh
echo
echo "== norvex-scan samples/  (default keywords 机密 秘密 绝密 [secret], exclude keyword 已解密)"
echo "   The library's walker pauses about 5 s before and 3 s after the walk."
echo
exec build/tools/norvex-scan/norvex-scan --exclude-keyword 已解密 samples/
