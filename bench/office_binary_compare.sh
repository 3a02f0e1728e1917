#!/usr/bin/env bash
# Times DOC, XLS and PPT files through norvex-scan (the converter's "/doc", "/xls", "/ppt") against catdoc, xls2csv and catppt piped to grep -c, with peak memory.
#
# Usage: bench/office_binary_compare.sh [build folder] [scale]
# The documents are made once per run by office_fixtures, built beside the benchmarks. The library's start-up (handle, working folders, the OCR
# channel) is timed on its own on a small text file and shown apart, so the route's own time
# can be read off. norvex-scan hands each file named on its command line to
# Norvex_ParseFile as a host does; the library runs Kavrin.dll beside it. Each figure is the best
# of three runs; peak memory is the largest resident set (GNU time) of the run, and for the
# converter alone of Kavrin.dll run directly on the same file.
set -euo pipefail

build=${1:-build}
scale=${2:-1}
scan=$build/tools/norvex-scan/norvex-scan
converter=$build/tools/norvex-scan/Kavrin.dll
fixtures=$build/bench/office_fixtures
keyword=zanzibar
for program in "$scan" "$converter" "$fixtures"; do
  [[ -x "$program" ]] || { echo "$program not found (build first)" >&2; exit 2; }
done
for tool in catdoc xls2csv catppt grep awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (catdoc: scripts/install-deps.sh)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- the documents ----
# Written by office_fixtures (bench/office_fixtures.cpp) from the tests' builders: a DOC of
# 40*scale pages, an XLS of 3*scale sheets of 6000 rows, a PPT of 50*scale slides, the keyword
# once near the end of each.
"$fixtures" "$work" "$scale" "$keyword"
for f in big.doc big.xls big.ppt; do
  [[ -s "$work/$f" ]] || { echo "office_fixtures did not write $f" >&2; exit 2; }
  cat "$work/$f" > /dev/null
done

source "$(dirname "$0")/measure.sh"

printf 'start-up %s\n' "$keyword" > "$work/small.txt"
read -r base_s base_mib < <(measure "$scan" -e "$keyword" "$work/small.txt")
printf 'norvex-scan on a one-line text file (start-up): %.2f s, %d MiB\n' "$base_s" "$base_mib"
printf '%-6s %8s %-26s %9s %10s %8s\n' file KiB command seconds peak-MiB found
row() {   # file, label, seconds, MiB, found
  printf '%-6s %8d %-26s %9.3f %10d %8s\n' "$1" $(($(stat -c %s "$work/big.$1") / 1024)) "$2" "$3" "$4" "$5"
}
for kind in doc xls ppt; do
  file=$work/big.$kind
  case $kind in
    doc) tool="catdoc"; switch=/doc ;;
    xls) tool="xls2csv"; switch=/xls ;;
    ppt) tool="catppt"; switch=/ppt ;;
  esac
  read -r n_s n_mib < <(measure "$scan" -l -e "$keyword" "$file")
  n_found=$(grep -c . "$work/out" || true)
  read -r t_s t_mib < <(measure sh -c "$tool '$file' | grep -c '$keyword'")
  t_found=$(cat "$work/out")
  read -r c_s c_mib < <(measure "$converter" "$switch" /src_file "$file" /dst_file "$work/~NXTR00000001" /tmp_path "$work")
  rm -f "$work"/~NXTR00000001*
  row "$kind" "norvex-scan" "$n_s" "$n_mib" "$n_found"
  row "$kind" "$tool | grep -c" "$t_s" "$t_mib" "$t_found"
  row "$kind" "Kavrin.dll $switch alone" "$c_s" "$c_mib" "-"
  compare "$kind: norvex-scan / ($tool | grep)" "$n_s" "$n_mib" "$n_found" "$t_s" "$t_mib" "$t_found"
  awk -v a="$n_s" -v z="$base_s" -v c="$c_s" -v b="$t_s" -v k="$kind" 'BEGIN {
    printf "%-6s less start-up %.2f, converter alone %.2f\n", k, (b > 0 ? (a - z) / b : 0), (b > 0 ? c / b : 0) }'
done
exit "$mismatch"
