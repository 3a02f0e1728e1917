#!/usr/bin/env bash
# Times a tree of text files and gzip-compressed pages through norvex-scan against grep -r -F -i -l, with peak memory.
#
# Usage: bench/tree_compare.sh [path/to/norvex-scan] [files]
# The tree holds `files` files in folders of 100: three in five are gzip-compressed manual pages
# (troff text, no keyword), the rest text files, 100 of them with the keyword. Norvex runs three
# ways, each without pacing: every file named on the command line (each one Norvex_ParseFile on
# the calling thread, so the figure is the routes': archives and text), the library's own walk
# of the tree (the walker thread scans each file it finds) and the walk that queues the files for
# the three parse threads (--queue). grep reads the tree as it stands and does not look inside
# the compressed pages, which hold nothing to find. Each figure is the best of three runs; peak
# memory is the largest resident set of the run (GNU time). A ratio is printed only when Norvex
# found the same files as grep.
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

# found: how many lines of the last run's output name a file of the tree.
found() { grep -c "^$work/tree/" "$work/out" || true; }

read -r grep_s grep_mib < <(measure grep -r -F -i -l "$keyword" "$work/tree")
grep_found=$(found)
read -r files_s files_mib < <(measure "$scan" -l -e "$keyword" "${paths[@]}")
files_found=$(found)
read -r walk_s walk_mib < <(measure "$scan" -l -e "$keyword" "$work/tree")
walk_found=$(found)
read -r queue_s queue_mib < <(measure "$scan" --queue -l -e "$keyword" "$work/tree")
queue_found=$(found)

printf 'tree of %d files (%d of them .gz pages), the keyword in 100\n' "${#paths[@]}" "$gz"
printf '%-34s %9s %10s %8s\n' command seconds peak-MiB found
for row in "norvex-scan FILE... (every file)|$files_s|$files_mib|$files_found" \
           "norvex-scan TREE (walk)|$walk_s|$walk_mib|$walk_found" \
           "norvex-scan --queue TREE|$queue_s|$queue_mib|$queue_found" \
           "grep -r -F -i -l|$grep_s|$grep_mib|$grep_found"; do
  IFS='|' read -r label seconds mib count <<< "$row"
  printf '%-34s %9.3f %10d %8s\n' "$label" "$seconds" "$mib" "$count"
done
compare "files / grep" "$files_s" "$files_mib" "$files_found" "$grep_s" "$grep_mib" "$grep_found"
compare "walk / grep" "$walk_s" "$walk_mib" "$walk_found" "$grep_s" "$grep_mib" "$grep_found"
compare "queued walk / grep" "$queue_s" "$queue_mib" "$queue_found" "$grep_s" "$grep_mib" "$grep_found"
[[ "$grep_found" == 100 ]] || { echo "grep found $grep_found files, not the 100 planted" >&2; mismatch=1; }
exit "$mismatch"
