#!/usr/bin/env bash
# Times `grep -F -i -c` over the same texts and keywords that bench_matcher searches, for comparison.
#
# Usage: bench/grep_compare.sh [path/to/bench_matcher]
# The texts are written by bench_matcher itself (--write-corpus), so both see
# identical data. grep reads bytes in the C locale (ASCII case folding only,
# as the matcher does); it has no UTF-16 mode, so only the ANSI (GBK) and
# UTF-8 texts are timed. Each figure is the best of three runs from the page cache.
set -euo pipefail

bench=${1:-build/bench/bench_matcher}
if [[ ! -x "$bench" ]]; then
  echo "bench_matcher not found at $bench (build with NORVEX_BENCH=ON)" >&2
  exit 2
fi
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

seconds() { date +%s.%N; }

printf '%-6s %9s %5s %12s %14s\n' text keywords hits MiB/s matching-lines
for encoding in ansi utf8; do
  for count in 1 10 100; do
    for hits in 0 1; do
      "$bench" --write-corpus "$encoding" "$count" "$hits" "$work/text" "$work/keywords"
      size=$(stat -c %s "$work/text")
      cat "$work/text" > /dev/null
      best=
      lines=0
      for _ in 1 2 3; do
        start=$(seconds)
        lines=$(LC_ALL=C grep -F -i -c -a -f "$work/keywords" "$work/text" || true)
        end=$(seconds)
        best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
      done
      awk -v t="$encoding" -v k="$count" -v h="$hits" -v n="$size" -v b="$best" -v l="$lines" \
        'BEGIN { printf "%-6s %9d %5d %12.1f %14d\n", t, k, h, n / b / 1048576, l }'
    done
  done
done
