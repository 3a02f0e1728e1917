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
# are Norvex's time over the other tool's: below 1 means Norvex is faster.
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
ratio() { [[ $2 == - ]] && echo - || awk -v a="$1" -v b="$2" 'BEGIN { printf "%.2f", a / b }'; }

printf '| file | keywords | hits | Norvex MB/s | grep MB/s | ugrep MB/s | rg MB/s | Norvex/grep | Norvex/ugrep | Norvex/rg | Norvex peak MiB | grep peak MiB |\n'
printf '|---|---|---|---|---|---|---|---|---|---|---|---|\n'
for kind in english-utf8 chinese-gbk chinese-utf8 chinese-utf16; do
  for count in 10 100 1000; do
    for hits in 0 1; do
      text=$work/text.txt keys=$work/keywords keys8=$work/keywords8
      "$bench" write "$kind" "$count" "$hits" "$text" "$keys"
      "$bench" write chinese-utf8 "$count" 0 "$work/unused" "$keys8"
      size=$(stat -c %s "$text")
      read -r nx_t nx_kib < <(measure_kib "$bench" parse "$count" "$text")
      g_t=- g_kib=- u_t=- r_t=-
      case $kind in
        chinese-utf16)
          have ugrep && read -r u_t _ < <(measure_kib ugrep --encoding=UTF-16LE -F -i -c -f "$keys8" "$text")
          have rg && read -r r_t _ < <(measure_kib rg -E utf-16le -F -i -c -f "$keys8" "$text") ;;
        chinese-gbk)
          read -r g_t g_kib < <(measure_kib env LC_ALL=C grep -F -i -c -a -f "$keys" "$text")
          have ugrep && read -r u_t _ < <(measure_kib env LC_ALL=C ugrep -F -i -c -a -f "$keys" "$text")
          have rg && read -r r_t _ < <(measure_kib rg -E gbk -F -i -c -f "$keys8" "$text") ;;
        *)
          read -r g_t g_kib < <(measure_kib env LC_ALL=C grep -F -i -c -a -f "$keys" "$text")
          have ugrep && read -r u_t _ < <(measure_kib ugrep -F -i -c -a -f "$keys" "$text")
          have rg && read -r r_t _ < <(measure_kib rg -F -i -c -a -f "$keys" "$text") ;;
      esac
      speed() { [[ $1 == - ]] && echo - || mbs "$size" "$1"; }
      mib() { [[ $1 == - ]] && echo - || awk -v k="$1" 'BEGIN { printf "%.0f", k / 1024 }'; }
      printf '| %s | %d | %s | %s | %s | %s | %s | %s | %s | %s | %s | %s |\n' "$kind" "$count" "$hits" \
        "$(speed "$nx_t")" "$(speed "$g_t")" "$(speed "$u_t")" "$(speed "$r_t")" \
        "$(ratio "$nx_t" "$g_t")" "$(ratio "$nx_t" "$u_t")" "$(ratio "$nx_t" "$r_t")" "$(mib "$nx_kib")" "$(mib "$g_kib")"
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
