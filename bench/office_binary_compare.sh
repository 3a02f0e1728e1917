#!/usr/bin/env bash
# Times DOC, XLS and PPT files through norvex-scan (the converter's "/doc", "/xls", "/ppt") against catdoc, xls2csv and catppt piped to grep -c, with peak memory.
#
# Usage: bench/office_binary_compare.sh [build folder] [scale]
# The documents are made once per run with LibreOffice headless (needed locally, never in CI):
# a DOC of 40*scale pages, an XLS of 3*scale sheets of 6000 rows, a PPT of 50*scale slides,
# the keyword near the end of each. The library's start-up (handle, working folders, the OCR
# channel) is timed on its own on a small text file and shown apart, so the route's own time
# can be read off. norvex-scan -f hands each file to
# Norvex_ParseFile as a host does; the library runs Kavrin.dll beside it. Each figure is the best
# of three runs; peak memory is the largest resident set (GNU time) of the run, and for the
# converter alone of Kavrin.dll run directly on the same file.
set -euo pipefail

build=${1:-build}
scale=${2:-1}
scan=$build/tools/norvex-scan/norvex-scan
converter=$build/tools/norvex-scan/Kavrin.dll
keyword=zanzibar
for program in "$scan" "$converter"; do
  [[ -x "$program" ]] || { echo "$program not found (build first)" >&2; exit 2; }
done
for tool in soffice catdoc xls2csv catppt grep awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (catdoc: scripts/install-deps.sh; soffice: LibreOffice)" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# ---- the documents ----
# Text: numbered paragraphs with a form feed every 60 lines, which Writer imports as page breaks.
awk -v pages=$((40 * scale)) -v k="$keyword" 'BEGIN {
  for (p = 1; p <= pages; p++) {
    for (l = 1; l <= 60; l++) {
      s = sprintf("page %d line %d lorem ipsum dolor sit amet consectetur adipiscing elit", p, l)
      if (p == pages && l == 30) s = s " " k
      print s
    }
    if (p < pages) printf "\f"
  }
}' > "$work/big.txt"
# Spreadsheet: sheets of 6000 rows of text and numbers (BIFF8 holds at most 65536 rows a sheet),
# from flat XML.
awk -v sheets=$((3 * scale)) -v rows=6000 -v k="$keyword" 'BEGIN {
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
  print "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" xmlns:table=\"urn:oasis:names:tc:opendocument:xmlns:table:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.spreadsheet\"><office:body><office:spreadsheet>"
  for (t = 1; t <= sheets; t++) {
    printf "<table:table table:name=\"Sheet%d\">", t
    for (r = 1; r <= rows; r++) {
      s = sprintf("item %d of sheet %d", r, t)
      if (t == sheets && r == rows - 5) s = s " " k
      printf "<table:table-row><table:table-cell office:value-type=\"string\"><text:p>%s</text:p></table:table-cell><table:table-cell office:value-type=\"float\" office:value=\"%d.25\"><text:p>%d.25</text:p></table:table-cell></table:table-row>\n", s, r, r
    }
    print "</table:table>"
  }
  print "</office:spreadsheet></office:body></office:document>"
}' > "$work/big.fods"
# Presentation: slides with a title and a body, from flat XML.
awk -v slides=$((50 * scale)) -v k="$keyword" 'BEGIN {
  print "<?xml version=\"1.0\" encoding=\"UTF-8\"?>"
  print "<office:document xmlns:office=\"urn:oasis:names:tc:opendocument:xmlns:office:1.0\" xmlns:style=\"urn:oasis:names:tc:opendocument:xmlns:style:1.0\" xmlns:draw=\"urn:oasis:names:tc:opendocument:xmlns:drawing:1.0\" xmlns:text=\"urn:oasis:names:tc:opendocument:xmlns:text:1.0\" xmlns:svg=\"urn:oasis:names:tc:opendocument:xmlns:svg-compatible:1.0\" office:version=\"1.2\" office:mimetype=\"application/vnd.oasis.opendocument.presentation\"><office:master-styles><style:master-page style:name=\"Default\"/></office:master-styles><office:body><office:presentation>"
  for (s = 1; s <= slides; s++) {
    body = sprintf("Slide %d body text lorem ipsum dolor sit amet", s)
    if (s == slides - 1) body = body " " k
    printf "<draw:page draw:name=\"S%d\" draw:master-page-name=\"Default\"><draw:frame svg:x=\"1cm\" svg:y=\"1cm\" svg:width=\"20cm\" svg:height=\"3cm\"><draw:text-box><text:p>Title %d</text:p></draw:text-box></draw:frame><draw:frame svg:x=\"1cm\" svg:y=\"5cm\" svg:width=\"20cm\" svg:height=\"10cm\"><draw:text-box><text:p>%s</text:p></draw:text-box></draw:frame></draw:page>\n", s, s, body
  }
  print "</office:presentation></office:body></office:document>"
}' > "$work/big.fodp"
profile="-env:UserInstallation=file://$work/profile"
soffice --headless "$profile" --convert-to 'doc:MS Word 97' --outdir "$work" "$work/big.txt" > /dev/null 2>&1
soffice --headless "$profile" --convert-to 'xls:MS Excel 97' --outdir "$work" "$work/big.fods" > /dev/null 2>&1
soffice --headless "$profile" --convert-to 'ppt:MS PowerPoint 97' --outdir "$work" "$work/big.fodp" > /dev/null 2>&1
for f in big.doc big.xls big.ppt; do
  [[ -s "$work/$f" ]] || { echo "LibreOffice did not write $f" >&2; exit 2; }
  cat "$work/$f" > /dev/null
done

source "$(dirname "$0")/measure.sh"

printf 'start-up %s\n' "$keyword" > "$work/small.txt"
read -r base_s base_mib < <(measure "$scan" -f -k "$keyword" "$work/small.txt")
printf 'norvex-scan -f on a one-line text file (start-up): %.2f s, %d MiB\n' "$base_s" "$base_mib"
printf '%-6s %8s %-26s %9s %10s %8s\n' file KiB command seconds peak-MiB found
row() {   # file, label, seconds, MiB, found
  printf '%-6s %8d %-26s %9.2f %10d %8s\n' "$1" $(($(stat -c %s "$work/big.$1") / 1024)) "$2" "$3" "$4" "$5"
}
for kind in doc xls ppt; do
  file=$work/big.$kind
  case $kind in
    doc) tool="catdoc"; switch=/doc ;;
    xls) tool="xls2csv"; switch=/xls ;;
    ppt) tool="catppt"; switch=/ppt ;;
  esac
  read -r n_s n_mib < <(measure "$scan" -f -k "$keyword" "$file")
  n_found=$(grep -c '^/' "$work/out" || true)
  read -r t_s t_mib < <(measure sh -c "$tool '$file' | grep -c '$keyword'")
  t_found=$(cat "$work/out")
  read -r c_s c_mib < <(measure "$converter" "$switch" /src_file "$file" /dst_file "$work/~NXTR00000001" /tmp_path "$work")
  rm -f "$work"/~NXTR00000001*
  row "$kind" "norvex-scan -f" "$n_s" "$n_mib" "$n_found"
  row "$kind" "$tool | grep -c" "$t_s" "$t_mib" "$t_found"
  row "$kind" "Kavrin.dll $switch alone" "$c_s" "$c_mib" "-"
  awk -v a="$n_s" -v z="$base_s" -v c="$c_s" -v b="$t_s" -v k="$kind" 'BEGIN {
    printf "%-6s ratios to (tool | grep): norvex-scan %.2f, norvex-scan less start-up %.2f, converter alone %.2f\n",
           k, (b > 0 ? a / b : 0), (b > 0 ? (a - z) / b : 0), (b > 0 ? c / b : 0) }'
done
