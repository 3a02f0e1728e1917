#!/usr/bin/env bash
# Times a tree of text files and gzip-compressed pages through norvex-scan against grep -r -F -i -l, with peak memory.
#
# Usage: bench/tree_compare.sh [path/to/norvex-scan] [files]
# The tree holds `files` files in folders of 100: three in five are gzip-compressed manual pages
# (troff text, no keyword), the rest text files, 100 of them with the keyword. norvex-scan -f
# hands every file to Norvex_ParseFile in one process, so the figure is the routes' (archives
# and text), without the folder walk's pacing waits; grep reads the tree as it stands and does
# not look inside the compressed pages, which hold nothing to find. Each figure is the best of
# three runs; peak memory is the largest resident set of the run (GNU time).
set -euo pipefail

scan=${1:-build/tools/norvex-scan/norvex-scan}
files=${2:-6000}
keyword=zanzibar
[[ -x "$scan" ]] || { echo "norvex-scan not found at $scan" >&2; exit 2; }
for tool in gzip grep find /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/tree"
awk -v files="$files" -v k="$keyword" -v root="$work/tree" 'BEGIN {
  planted = 0; texts = 0
  for (n = 0; n < files; n++) {
    dir = sprintf("%s/d%03d", root, int(n / 100))
    if (n % 100 == 0) system("mkdir -p " dir)
    if (n % 5 < 3) {
      file = sprintf("%s/page%05d.1", dir, n)
      printf ".TH PAGE%d 1\n.SH NAME\npage%d \\- a tool\n.SH DESCRIPTION\n", n, n > file
      for (l = 0; l < 40; l++) printf "Line %d of page %d: lorem ipsum dolor sit amet consectetur.\n", l, n > file
      close(file)
      continue
    }
    file = sprintf("%s/note%05d.txt", dir, n)
    for (l = 0; l < 30; l++) {
      s = sprintf("note %d line %d lorem ipsum dolor sit amet consectetur adipiscing elit", n, l)
      if (l == 12 && planted < 100 && texts % int((files * 2 / 5) / 100 + 0.5) == 0) { s = s " " k; planted++ }
      print s > file
    }
    texts++
    close(file)
  }
}'
find "$work/tree" -name '*.1' -exec gzip -9 {} +
find "$work/tree" -type f | sort > "$work/list"
mapfile -t paths < "$work/list"
gz=$(grep -c '\.gz$' "$work/list" || true)
cat "${paths[@]}" > /dev/null

source "$(dirname "$0")/measure.sh"

read -r norvex_s norvex_mib < <(measure "$scan" -f -k "$keyword" "${paths[@]}")
norvex_found=$(grep -c '^/' "$work/out" || true)
read -r grep_s grep_mib < <(measure grep -r -F -i -l "$keyword" "$work/tree")
grep_found=$(wc -l < "$work/out")

printf 'tree of %d files (%d of them .gz pages), the keyword in 100\n' "${#paths[@]}" "$gz"
printf '%-30s %9s %10s %8s\n' command seconds peak-MiB found
printf '%-30s %9.3f %10d %8s\n' "norvex-scan -f (every file)" "$norvex_s" "$norvex_mib" "$norvex_found"
printf '%-30s %9.3f %10d %8s\n' "grep -r -F -i -l" "$grep_s" "$grep_mib" "$grep_found"
compare "norvex / grep" "$norvex_s" "$norvex_mib" "$norvex_found" "$grep_s" "$grep_mib" "$grep_found"
exit "$mismatch"
