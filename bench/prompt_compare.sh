#!/usr/bin/env bash
# norvex-scan at a prompt: one file and the samples/ folder, without and with the background
# service's pacing (--gentle), side by side with ripgrep and grep on the same paths.
#
# Usage: bench/prompt_compare.sh [path/to/norvex-scan]
# Times are whole processes, best of three; peak memory is the largest resident set. The ratio
# column is norvex-scan's time over ripgrep's. ripgrep and grep search the files' bytes only
# (no documents, no GBK or UTF-16 decoding), so they are the floor a person compares with.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tools/norvex-scan/norvex-scan}
if [[ ! -x "$tool" ]]; then
  echo "norvex-scan not found at $tool (build first)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/base"
source bench/measure.sh

file=samples/marked-notice.txt
printf '%-50s %10s %9s %8s\n' "run" "seconds" "peak MiB" "vs rg"
row() {  # label, rg seconds, command...
  local label=$1 rg=$2 seconds mib
  shift 2
  read -r seconds mib < <(measure "$@")
  printf '%-50s %10.3f %9d %8s\n' "$label" "$seconds" "$mib" \
    "$(awk -v a="$seconds" -v b="$rg" 'BEGIN { if (b > 0) printf "%.0f", a / b; else print "-" }')"
}
for target in "$file" samples; do
  read -r rg_seconds _ < <(measure rg -c -e 机密 -e 秘密 -e 绝密 -F -e '[secret]' "$target")
  row "rg ($target)" "$rg_seconds" rg -c -e 机密 -e 秘密 -e 绝密 -F -e '[secret]' "$target"
  row "grep -r ($target)" "$rg_seconds" grep -r -c -F -e 机密 -e 秘密 -e 绝密 -e '[secret]' "$target"
  row "norvex-scan ($target)" "$rg_seconds" "$tool" -l --no-progress --base-folder "$work/base" "$target"
  row "norvex-scan --gentle ($target)" "$rg_seconds" "$tool" -l --gentle --no-progress --base-folder "$work/base" "$target"
done
