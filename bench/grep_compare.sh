#!/usr/bin/env bash
# The matcher's searchers side by side with grep -F -i -c, ripgrep and ugrep on the same texts and keywords.
#
# Usage: bench/grep_compare.sh [path/to/bench_matcher]
# The texts (64 MiB) and keyword lists are written by bench_matcher itself
# (--write-corpus), so every tool sees identical data; ripgrep and ugrep are
# Debian's packages (scripts/install-deps.sh). Each tool runs as its own
# process on a file in memory-backed storage (/dev/shm); Norvex's process reads
# the file, compiles the keywords and runs the searcher of the text's encoding
# (bench_matcher --search). Times are whole processes, best of three; peak
# memory is the largest resident set (/usr/bin/time -f %M). grep reads bytes in
# the C locale (ASCII case folding, as the matcher) and has no UTF-16 mode;
# ripgrep and ugrep get the UTF-16 text with their own decoding and UTF-8
# keywords, and ripgrep decodes the GBK text too. Hits: 0 none, 1 every 64 KiB,
# 2 every 1 KiB (65 535). The ratio columns are Norvex's time over the other
# tool's: below 1 means Norvex is faster. A ratio is printed only when the two
# found the same: none at all, or Norvex's hits at least the tool's lines with a
# hit (a line can hold several hits, and where one keyword holds another Norvex
# counts both); else the column says what each found and the script exits 1.
# grep and ugrep read the GBK text as bytes, so they can find a keyword's bytes
# across two characters where Norvex and ripgrep, which decode it, find none:
# in the GBK rows Norvex's findings are checked against ripgrep's decoded count
# for every column (the byte tools' own counts stay in the "found" column).
set -euo pipefail

bench=${1:-build/bench/bench_matcher}
if [[ ! -x "$bench" ]]; then
  echo "bench_matcher not found at $bench (build with NORVEX_BENCH=ON)" >&2
  exit 2
fi
work=$(mktemp -d /dev/shm/grep-compare.XXXXXX)
trap 'rm -rf "$work"' EXIT
have() { command -v "$1" > /dev/null; }

source "$(dirname "$0")/measure.sh"

mbs() { [[ $2 == - ]] && echo - || awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / t / 1e6 }'; }
mib() { [[ $1 == - ]] && echo - || awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

printf '| text | keywords | hits | found Norvex / grep / rg / ugrep | Norvex MB/s | grep MB/s | rg MB/s | ugrep MB/s | Norvex/grep | Norvex/rg | Norvex/ugrep | peak MiB Norvex / grep / rg / ugrep |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
rows=()
for encoding in ansi utf16 utf8; do
  for count in 1 10 100 1000; do
    for hits in 0 1; do rows+=("$encoding $count $hits"); done
  done
  rows+=("$encoding 1 2")
done
for row in "${rows[@]}"; do
  read -r encoding count hits <<< "$row"
  text=$work/text keys=$work/keywords
  "$bench" --write-corpus "$encoding" "$count" "$hits" "$text" "$keys"
  size=$(stat -c %s "$text")
  read -r nx_t nx_kib < <(measure_kib "$bench" --search "$encoding" "$count" "$text")
  nx_hits=$(awk 'NR == 1 { print $2 }' "$work/out")   # empty when the run failed
  g_t=- g_kib=- g_n=- r_t=- r_kib=- r_n=- u_t=- u_kib=- u_n=-
  case $encoding in
    utf16)
      have rg && read -r r_t r_kib r_n < <(measure_count rg -E utf-16le -F -i -c -f "$keys.utf8" "$text")
      have ugrep && read -r u_t u_kib u_n < <(measure_count ugrep --encoding=UTF-16LE -F -i -c -f "$keys.utf8" "$text") ;;
    ansi)
      read -r g_t g_kib g_n < <(measure_count env LC_ALL=C grep -F -i -c -a -f "$keys" "$text")
      have rg && read -r r_t r_kib r_n < <(measure_count rg -E gbk -F -i -c -f "$keys.utf8" "$text")
      have ugrep && read -r u_t u_kib u_n < <(measure_count env LC_ALL=C ugrep -F -i -c -a -f "$keys" "$text") ;;
    utf8)
      read -r g_t g_kib g_n < <(measure_count env LC_ALL=C grep -F -i -c -a -f "$keys" "$text")
      have rg && read -r r_t r_kib r_n < <(measure_count rg -F -i -c -a -f "$keys" "$text")
      have ugrep && read -r u_t u_kib u_n < <(measure_count ugrep -F -i -c -a -f "$keys" "$text") ;;
  esac
  g_truth=$g_n u_truth=$u_n
  [[ $encoding == ansi && $r_n =~ ^[0-9]+$ ]] && g_truth=$r_n u_truth=$r_n
  checked_ratio hits "$nx_t" "$nx_hits" "$g_t" "$g_truth"; vs_grep=$checked
  checked_ratio hits "$nx_t" "$nx_hits" "$r_t" "$r_n"; vs_rg=$checked
  checked_ratio hits "$nx_t" "$nx_hits" "$u_t" "$u_truth"; vs_ugrep=$checked
  printf '| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s / %s / %s / %s |\n' "$encoding" "$count" "$hits" \
    "$nx_hits / $g_n / $r_n / $u_n" \
    "$(mbs "$size" "$nx_t")" "$(mbs "$size" "$g_t")" "$(mbs "$size" "$r_t")" "$(mbs "$size" "$u_t")" \
    "$vs_grep" "$vs_rg" "$vs_ugrep" \
    "$(mib "$nx_kib")" "$(mib "$g_kib")" "$(mib "$r_kib")" "$(mib "$u_kib")"
done
exit "$mismatch"
