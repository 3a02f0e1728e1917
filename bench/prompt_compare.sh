#!/usr/bin/env bash
# norvex-scan at a prompt: one file and the samples/ folder, without and with the background
# service's pacing (--gentle), side by side with ripgrep and grep on the same paths.
#
# Usage: bench/prompt_compare.sh [path/to/norvex-scan]
# Times are whole processes, best of three; peak memory is the largest resident set. The ratio
# column is norvex-scan's time over ripgrep's. ripgrep and grep search the files' bytes only
# (no documents, no GBK or UTF-16 decoding), so they are the floor a person compares with: each
# lists the files that hold a keyword (-l), and a ratio is printed only when norvex-scan listed
# every file the tool listed that the folder walk reads (it may list more: the documents and
# decoded texts); else the row says what norvex-scan missed and the script exits 1. The walk
# reads the built-in types (here the plain-text ones: .txt .ini .xml .log .sql .htm .html) and
# skips names beginning with '$', '.' or '~'; a file named on the command line is always read.
set -euo pipefail
cd "$(dirname "$0")/.."
tool=${1:-build/tools/norvex-scan/norvex-scan}
if [[ ! -x "$tool" ]]; then
  echo "norvex-scan not found at $tool (build first)" >&2
  exit 2
fi
for program in rg grep realpath /usr/bin/time; do
  command -v "$program" >/dev/null || { echo "$program is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
mkdir "$work/base"
source bench/measure.sh

# listed NAME: the files the last measured command listed, as absolute paths, sorted, in $work/NAME.
listed() { sed '/^$/d' "$work/out" | xargs -r -d '\n' realpath | sort -u > "$work/$1"; }
# walk_reads TARGET < LIST: the files of LIST that norvex-scan reads when given TARGET.
walk_reads() {
  if [[ -d $1 ]]; then
    local root
    root=$(realpath "$1")
    awk -v root="$root/" 'index($0, root) == 1 {
      below = substr($0, length(root) + 1)
      if (below ~ /(^|\/)[$.~]/ || below !~ /\.(txt|ini|xml|log|sql|htm|html)$/) next
    } { print }'
  else
    cat
  fi
}

file=samples/marked-notice.txt
printf '%-48s %10s %9s %6s %8s\n' "run" "seconds" "peak MiB" "found" "vs rg"
row() {  # label, target, command...: measures it; the ratio once rg's row set $rg_seconds and $work/rg
  local label=$1 target=$2 seconds mib ratio missed
  shift 2
  read -r seconds mib < <(measure "$@")
  listed this
  if [[ $label == rg* ]]; then
    rg_seconds=$seconds
    walk_reads "$target" < "$work/this" > "$work/rg"
    ratio=1
  elif [[ $label == norvex* ]] && missed=$(comm -23 "$work/rg" "$work/this") && [[ -n $missed ]]; then
    ratio="missed: $(tr '\n' ' ' <<< "$missed")"
    mismatch=1
  else
    ratio=$(awk -v a="$seconds" -v b="$rg_seconds" 'BEGIN { if (b > 0) printf "%.0f", a / b; else print "-" }')
  fi
  printf '%-48s %10.3f %9d %6d %8s\n' "$label" "$seconds" "$mib" "$(wc -l < "$work/this")" "$ratio"
}
for target in "$file" samples; do
  row "rg ($target)" "$target" rg -l -F -e 机密 -e 秘密 -e 绝密 -e '[secret]' "$target"
  row "grep -r ($target)" "$target" grep -r -l -F -e 机密 -e 秘密 -e 绝密 -e '[secret]' "$target"
  row "norvex-scan ($target)" "$target" "$tool" -l --no-progress --base-folder "$work/base" "$target"
  row "norvex-scan --gentle ($target)" "$target" "$tool" -l --gentle --no-progress --base-folder "$work/base" "$target"
done
exit "$mismatch"
