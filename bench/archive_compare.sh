#!/usr/bin/env bash
# Times the archive route on a 100 MB zip of text files through norvex-scan against `unzip -p | grep -c`, with peak memory.
#
# Usage: bench/archive_compare.sh [path/to/norvex-scan] [MiB]
# norvex-scan calls the public API as a host does (libnorvex.so, which loads Unvelo.dll beside it);
# a file named on its command line goes to Norvex_ParseFile, so the figure is the archive route's,
# not the walk's. -l lists each member with a hit, grep -c counts the lines with the keyword (one
# per file that holds it), and a ratio is printed only when the two counts agree.
# Both commands read the same zip from the page cache; each figure is the best of three runs,
# peak memory is the largest resident set of the run (GNU time).
set -euo pipefail

scan=${1:-build/tools/norvex-scan/norvex-scan}
mib=${2:-100}
keyword=zanzibar
if [[ ! -x "$scan" ]]; then
  echo "norvex-scan not found at $scan" >&2
  exit 2
fi
for tool in zip unzip bsdtar grep /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# Text files of 1 MiB each: numbered lines of words, the keyword on one line in every tenth file.
mkdir "$work/texts"
for ((i = 0; i < mib; i++)); do
  awk -v n="$i" -v k="$keyword" 'BEGIN {
    srand(n); line = 0
    while (size < 1048576) {
      s = sprintf("%d %d lorem ipsum dolor sit amet %x consectetur adipiscing elit sed do eiusmod", n, line, int(rand() * 1e9))
      if (n % 10 == 0 && line == 5000) s = s " " k
      print s; size += length(s) + 1; line++
    }
  }' > "$work/texts/part$i.txt"
done
(cd "$work/texts" && zip -q -r "$work/texts.zip" .)
# 2000 small text files (about 2 KiB each), the keyword on one line in every twentieth.
mkdir "$work/small"
awk -v k="$keyword" -v dir="$work/small" 'BEGIN {
  for (n = 0; n < 2000; n++) {
    file = sprintf("%s/note%04d.txt", dir, n)
    for (line = 0; line < 30; line++) {
      s = sprintf("%d %d lorem ipsum dolor sit amet consectetur adipiscing elit sed do", n, line)
      if (n % 20 == 0 && line == 15) s = s " " k
      print s > file
    }
    close(file)
  }
}'
(cd "$work/small" && zip -q -r "$work/small.zip" .)
cat "$work/texts.zip" "$work/small.zip" > /dev/null

source "$(dirname "$0")/measure.sh"

scan_zip() { measure "$scan" -l --no-progress --base-folder "$work" -e "$keyword" "$1"; }
read -r norvex_s norvex_mib < <(scan_zip "$work/texts.zip")
norvex_hits=$(wc -l < "$work/out")
read -r grep_s grep_mib < <(measure sh -c "unzip -p '$work/texts.zip' | grep -c '$keyword'")
grep_hits=$(cat "$work/out")

read -r small_s small_mib < <(scan_zip "$work/small.zip")
small_hits=$(wc -l < "$work/out")
read -r bsdtar_s bsdtar_mib < <(measure sh -c "bsdtar -xOf '$work/small.zip' | grep -c '$keyword'")
bsdtar_hits=$(cat "$work/out")

zip_mib=$(awk -v n="$(stat -c %s "$work/texts.zip")" 'BEGIN { printf "%.1f", n / 1048576 }')
printf 'zip of %d MiB of text (%s MiB compressed), keyword in %d files; zip of 2000 small files, keyword in 100\n' \
  "$mib" "$zip_mib" $(((mib + 9) / 10))
printf '%-30s %9s %10s %8s\n' command seconds peak-MiB found
printf '%-30s %9.3f %10d %8s\n' "norvex-scan -l (large members)" "$norvex_s" "$norvex_mib" "$norvex_hits"
printf '%-30s %9.3f %10d %8s\n' "unzip -p | grep -c" "$grep_s" "$grep_mib" "$grep_hits"
printf '%-30s %9.3f %10d %8s\n' "norvex-scan -l (2000 members)" "$small_s" "$small_mib" "$small_hits"
printf '%-30s %9.3f %10d %8s\n' "bsdtar -xOf | grep -c" "$bsdtar_s" "$bsdtar_mib" "$bsdtar_hits"
compare "large members: norvex / (unzip | grep)" "$norvex_s" "$norvex_mib" "$norvex_hits" "$grep_s" "$grep_mib" "$grep_hits"
compare "2000 members: norvex / (bsdtar | grep)" "$small_s" "$small_mib" "$small_hits" "$bsdtar_s" "$bsdtar_mib" "$bsdtar_hits"
exit "$mismatch"
