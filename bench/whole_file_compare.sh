#!/usr/bin/env bash
# The whole-file text route (Norvex_ParseFile on one 64 MiB .txt) side by side with grep -F -i -c, ugrep and ripgrep; peak memory on a 1 GiB file.
#
# Usage: bench/whole_file_compare.sh [path/to/bench_whole_file]
# ugrep and ripgrep are timed where installed (Debian: scripts/apt-install.sh ugrep ripgrep).
# Every tool runs as its own process on the same file in memory-backed storage
# (/dev/shm); each time is the whole process, best of three; peak memory is
# the largest resident set (/usr/bin/time -f %M) of those runs. grep reads bytes
# in the C locale and has no UTF-16 mode; ugrep and ripgrep get the UTF-16 file
# with their own decoding (ripgrep decodes the GBK file too). The last columns
# are Norvex's time over the other tool's: below 1 means Norvex is faster. A
# ratio is printed only when the two found the same (Norvex_ParseFile says
# whether the file holds a keyword, the tool counts the lines that do); else
# the column says what each found and the script exits 1.
set -euo pipefail

bench=${1:-build/bench/bench_whole_file}
if [[ ! -x "$bench" ]]; then
  echo "bench_whole_file not found at $bench (build with NORVEX_BENCH=ON)" >&2
  exit 2
fi
work=$(mktemp -d /dev/shm/whole-file-bench.XXXXXX)
trap 'rm -rf "$work"' EXIT
have() { command -v "$1" > /dev/null; }

source "$(dirname "$0")/measure.sh"

mbs() { awk -v n="$1" -v t="$2" 'BEGIN { printf "%.0f", n / t / 1e6 }'; }
printf '| file | keywords | hits | found Norvex / grep / ugrep / rg lines | Norvex MB/s | grep MB/s | ugrep MB/s | rg MB/s | Norvex/grep | Norvex/ugrep | Norvex/rg | peak MiB Norvex / grep / ugrep / rg |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for kind in english-utf8 chinese-gbk chinese-utf8 chinese-utf16; do
  for count in 10 100 1000; do
    for hits in 0 1; do
      text=$work/text.txt keys=$work/keywords keys8=$work/keywords8
      "$bench" write "$kind" "$count" "$hits" "$text" "$keys"
      "$bench" write chinese-utf8 "$count" 0 "$work/unused" "$keys8"
      size=$(stat -c %s "$text")
      read -r nx_t nx_kib < <(measure_kib "$bench" parse "$count" "$text")
      nx_found=$(awk 'NR == 1 { print $2 }' "$work/out")   # empty when the run failed
      g_t=- g_kib=- g_n=- u_t=- u_kib=- u_n=- r_t=- r_kib=- r_n=-
      case $kind in
        chinese-utf16)
          have ugrep && read -r u_t u_kib u_n < <(measure_count ugrep --encoding=UTF-16LE -F -i -c -f "$keys8" "$text")
          have rg && read -r r_t r_kib r_n < <(measure_count rg -E utf-16le -F -i -c -f "$keys8" "$text") ;;
        chinese-gbk)
          read -r g_t g_kib g_n < <(measure_count env LC_ALL=C grep -F -i -c -a -f "$keys" "$text")
          have ugrep && read -r u_t u_kib u_n < <(measure_count env LC_ALL=C ugrep -F -i -c -a -f "$keys" "$text")
          have rg && read -r r_t r_kib r_n < <(measure_count rg -E gbk -F -i -c -f "$keys8" "$text") ;;
        *)
          read -r g_t g_kib g_n < <(measure_count env LC_ALL=C grep -F -i -c -a -f "$keys" "$text")
          have ugrep && read -r u_t u_kib u_n < <(measure_count ugrep -F -i -c -a -f "$keys" "$text")
          have rg && read -r r_t r_kib r_n < <(measure_count rg -F -i -c -a -f "$keys" "$text") ;;
      esac
      speed() { [[ $1 == - ]] && echo - || mbs "$size" "$1"; }
      mib() { [[ $1 == - ]] && echo - || awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
      checked_ratio file "$nx_t" "$nx_found" "$g_t" "$g_n"; vs_grep=$checked
      checked_ratio file "$nx_t" "$nx_found" "$u_t" "$u_n"; vs_ugrep=$checked
      checked_ratio file "$nx_t" "$nx_found" "$r_t" "$r_n"; vs_rg=$checked
      printf '| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s / %s / %s / %s |\n' "$kind" "$count" "$hits" \
        "$nx_found / $g_n / $u_n / $r_n" "$(speed "$nx_t")" "$(speed "$g_t")" "$(speed "$u_t")" "$(speed "$r_t")" \
        "$vs_grep" "$vs_ugrep" "$vs_rg" "$(mib "$nx_kib")" "$(mib "$g_kib")" "$(mib "$u_kib")" "$(mib "$r_kib")"
    done
  done
done

# Peak memory on a 1 GiB file, scanned in windows with and without hits.
printf '\n| large file | MiB | hits | Norvex s | Norvex peak MiB |\n|---|---|---|---|---|\n'
for hits in 0 1; do
  "$bench" write english-utf8 10 "$hits" "$work/part.txt" "$work/k"
  for _ in $(seq 16); do cat "$work/part.txt"; done > "$work/large.txt"
  rm "$work/part.txt"
  read -r seconds _ kib < <("$bench" parse 10 "$work/large.txt")
  printf '| english-utf8 | %d | %d | %s | %d |\n' $(($(stat -c %s "$work/large.txt") >> 20)) "$hits" "$seconds" $((kib / 1024))
  rm "$work/large.txt"
done

printf '\n| decoder | text | MB/s |\n|---|---|---|\n'
"$bench" write english-utf8 10 0 "$work/ascii.txt" "$work/k"
"$bench" write chinese-gbk 10 0 "$work/gbk.txt" "$work/k"
"$bench" write chinese-utf8 10 0 "$work/utf8.txt" "$work/k"
for row in "utf8 ascii" "ansi gbk" "utf8 utf8"; do
  read -r decoder file <<< "$row"
  t=$("$bench" decode "$decoder" "$work/$file.txt")
  printf '| %s | %s | %s |\n' "$decoder" "$file" "$(mbs "$(stat -c %s "$work/$file.txt")" "$t")"
done
exit "$mismatch"
