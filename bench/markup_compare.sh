#!/usr/bin/env bash
# The markup handlers (Norvex_ParseFile on one 256 MiB .html and .xml, with and without hits) side by side with grep -F -i -c, with peak memory; and a page above 1 GiB.
#
# Usage: bench/markup_compare.sh [path/to/bench_whole_file]
# Every tool runs as its own process on the same file in memory-backed storage (/dev/shm); each
# time is the whole process, best of three; peak memory is the largest resident set of those
# runs. grep reads the bytes in the C locale: it neither decodes character references nor reads
# a page's text content, which Norvex does (a page without a hit in its markup is matched again
# as its text content, in every decoding). The ratio is Norvex's time over grep's.
set -euo pipefail

bench=${1:-build/bench/bench_whole_file}
if [[ ! -x "$bench" ]]; then
  echo "bench_whole_file not found at $bench (build with NORVEX_BENCH=ON)" >&2
  exit 2
fi
work=$(mktemp -d /dev/shm/markup-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT

source "$(dirname "$0")/measure.sh"

mbs() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / t / 1e6 }'; }
mib() { awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }

printf '| file | MiB | keywords | hits | Norvex found | Norvex MB/s | grep MB/s | Norvex/grep | Norvex peak MiB | grep peak MiB |\n'
printf '|---|---|---|---|---|---|---|---|---|---|\n'
for kind in html xml; do
  for hits in 0 1; do
    file=$work/page.$kind keys=$work/keywords
    "$bench" markup "$kind" 10 "$hits" "$file" "$keys"
    size=$(stat -c %s "$file")
    read -r _ found _ < <("$bench" parse 10 "$file")
    read -r nx_t nx_kib < <(measure_kib "$bench" parse 10 "$file")
    read -r g_t g_kib < <(measure_kib env LC_ALL=C grep -F -i -c -a -f "$keys" "$file")
    printf '| %s | %d | 10 | %d | %s | %s | %s | %s | %s | %s |\n' "$kind" $((size >> 20)) "$hits" "$found" \
      "$(mbs "$size" "$nx_t")" "$(mbs "$size" "$g_t")" "$(awk -v a="$nx_t" -v b="$g_t" 'BEGIN { printf "%.2f", a / b }')" \
      "$(mib "$nx_kib")" "$(mib "$g_kib")"
  done
done

# A page above 1 GiB, with hits: scanned in windows as a text file is (read whole, it would be refused).
"$bench" markup html 10 1 "$work/part.html" "$work/k"
for _ in 1 2 3 4 5; do cat "$work/part.html"; done > "$work/large.html"
rm "$work/part.html"
read -r seconds found kib < <("$bench" parse 10 "$work/large.html")
printf '\n| large page | MiB | hits | Norvex found | Norvex s | Norvex peak MiB |\n|---|---|---|---|---|---|\n'
printf '| html | %d | 1 | %s | %s | %d |\n' $(($(stat -c %s "$work/large.html") >> 20)) "$found" "$seconds" $((kib / 1024))
