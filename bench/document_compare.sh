#!/usr/bin/env bash
# Times the PDF, DOCX and XLSX routes end to end through norvex-scan against pdftotext | grep -c and unzip + a plain XML text pass, with peak memory.
#
# Usage: bench/document_compare.sh [path/to/norvex-scan] [pages]
# norvex-scan hands each document to Norvex_ParseFile (a file named on its command line), which copies or reads it, runs the
# converter Kavrin.dll beside it and scans every page it wrote. The documents are generated
# here: a PDF of `pages` text pages and a DOCX of as many pages, the keyword on every tenth
# page, and an XLSX of ten sheets with the keyword once in each. Each figure is the best of
# three runs; peak memory is the largest resident set of the run, children included (GNU time),
# and the converter is also measured on its own.
set -euo pipefail

scan=${1:-build/tools/norvex-scan/norvex-scan}
pages=${2:-500}
keyword=zanzibar
converter="$(dirname "$scan")/Kavrin.dll"
for program in "$scan" "$converter"; do
  [[ -x "$program" ]] || { echo "not found: $program" >&2; exit 2; }
done
for tool in pdftotext unzip zip grep sed awk /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C

# A PDF of text pages in Helvetica, 45 lines each; offsets of the objects are counted as written.
awk -v pages="$pages" -v k="$keyword" 'BEGIN {
  n = 0; pos = 0
  emit("%PDF-1.4\n")
  obj("<< /Type /Catalog /Pages 2 0 R >>")
  kids = ""; for (p = 0; p < pages; p++) kids = kids (4 + 2 * p + 1) " 0 R "
  obj("<< /Type /Pages /Kids [" kids "] /Count " pages " >>")
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
  for (p = 0; p < pages; p++) {
    s = "BT /F1 10 Tf 50 760 Td 15 TL"
    for (l = 0; l < 45; l++) {
      t = sprintf("page %d line %d lorem ipsum dolor sit amet consectetur %x adipiscing elit sed do", p, l, (p * 977 + l * 131) % 65536)
      if (p % 10 == 0 && l == 20) t = t " " k
      s = s " (" t ") \x27"
    }
    s = s " ET"
    obj("<< /Length " length(s) " >>\nstream\n" s "\nendstream")
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " (4 + 2 * p) " 0 R >>")
  }
  xref = pos
  emit("xref\n0 " (n + 1) "\n0000000000 65535 f \n")
  for (i = 1; i <= n; i++) emit(sprintf("%010d 00000 n \n", off[i]))
  emit("trailer\n<< /Size " (n + 1) " /Root 1 0 R >>\nstartxref\n" xref "\n%%EOF\n")
}
function emit(s) { printf "%s", s; pos += length(s) }
function obj(body) { n++; off[n] = pos; emit(n " 0 obj\n" body "\nendobj\n") }' > "$work/report.pdf"

# A DOCX of as many pages: paragraphs of runs, an explicit page break after every 45 lines.
mkdir -p "$work/docx/_rels" "$work/docx/word"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>' > "$work/docx/[Content_Types].xml"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="word/document.xml"/></Relationships>' > "$work/docx/_rels/.rels"
awk -v pages="$pages" -v k="$keyword" 'BEGIN {
  printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?><w:document xmlns:w=\"http://schemas.openxmlformats.org/wordprocessingml/2006/main\"><w:body>"
  for (p = 0; p < pages; p++) {
    for (l = 0; l < 45; l++) {
      t = sprintf("page %d line %d lorem ipsum dolor sit amet consectetur %x adipiscing elit sed do", p, l, (p * 977 + l * 131) % 65536)
      if (p % 10 == 0 && l == 20) t = t " " k
      printf "<w:p><w:r><w:rPr><w:b/></w:rPr><w:t>%s</w:t></w:r></w:p>", t
    }
    printf "<w:p><w:r><w:br w:type=\"page\"/></w:r></w:p>"
  }
  printf "</w:body></w:document>"
}' > "$work/docx/word/document.xml"
(cd "$work/docx" && zip -q -r "$work/report.docx" .)

# An XLSX of ten sheets, pages * 10 rows each: two shared strings and two numbers a row, the
# keyword in one string of every sheet (so the shared strings hold it once per sheet).
sheets=10
mkdir -p "$work/xlsx/_rels" "$work/xlsx/xl/_rels" "$work/xlsx/xl/worksheets"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="xml" ContentType="application/xml"/></Types>' > "$work/xlsx/[Content_Types].xml"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships"><Relationship Id="rId1" Type="http://schemas.openxmlformats.org/officeDocument/2006/relationships/officeDocument" Target="xl/workbook.xml"/></Relationships>' > "$work/xlsx/_rels/.rels"
awk -v sheets="$sheets" -v rows=$((pages * 10)) -v k="$keyword" -v dir="$work/xlsx/xl" 'BEGIN {
  ns = "xmlns=\"http://schemas.openxmlformats.org/spreadsheetml/2006/main\""
  rel = "http://schemas.openxmlformats.org/officeDocument/2006/relationships"
  book = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><workbook " ns " xmlns:r=\"" rel "\"><sheets>"
  links = "<?xml version=\"1.0\" encoding=\"UTF-8\"?><Relationships xmlns=\"http://schemas.openxmlformats.org/package/2006/relationships\">"
  strings = dir "/sharedStrings.xml"
  printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?><sst %s count=\"%d\" uniqueCount=\"%d\">", ns, 2 * sheets * rows, 2 * sheets * rows > strings
  n = 0
  for (s = 1; s <= sheets; s++) {
    book = book "<sheet name=\"Sheet" s "\" sheetId=\"" s "\" r:id=\"rId" s "\"/>"
    links = links "<Relationship Id=\"rId" s "\" Type=\"" rel "/worksheet\" Target=\"worksheets/sheet" s ".xml\"/>"
    sheet = dir "/worksheets/sheet" s ".xml"
    printf "<?xml version=\"1.0\" encoding=\"UTF-8\"?><worksheet %s><sheetData>", ns > sheet
    for (r = 1; r <= rows; r++) {
      a = sprintf("sheet %d row %d lorem ipsum dolor %x", s, r, (s * 977 + r * 131) % 65536)
      if (r == int(rows / 2)) a = a " " k
      b = sprintf("consectetur adipiscing %d elit sed do", s * rows + r)
      printf "<si><t>%s</t></si><si><t>%s</t></si>", a, b >> strings
      printf "<row r=\"%d\"><c r=\"A%d\" t=\"s\"><v>%d</v></c><c r=\"B%d\" t=\"s\"><v>%d</v></c><c r=\"C%d\"><v>%d</v></c><c r=\"D%d\"><v>%.2f</v></c></row>", r, r, n, r, n + 1, r, r * 7, r, r / 3 >> sheet
      n += 2
    }
    printf "</sheetData></worksheet>" >> sheet
  }
  printf "</sst>" >> strings
  print book "</sheets></workbook>" > (dir "/workbook.xml")
  print links "<Relationship Id=\"rIdS\" Type=\"" rel "/sharedStrings\" Target=\"sharedStrings.xml\"/></Relationships>" > (dir "/_rels/workbook.xml.rels")
}'
(cd "$work/xlsx" && zip -q -r "$work/report.xlsx" .)
cat "$work/report.pdf" "$work/report.docx" "$work/report.xlsx" > /dev/null

source "$(dirname "$0")/measure.sh"
before_each_run() { rm -rf "$work/conv" && mkdir "$work/conv"; }

# What a single-file call costs without any document: library start-up, which includes opening
# the machine-wide OCR channel (it waits up to 2 s twice when another process holds its mutex).
printf 'one line zanzibar\n' > "$work/line.txt"
read -r start_s start_mib < <(measure "$scan" -e "$keyword" "$work/line.txt")

# Every hit is reported (the first-hit bit 0x20000 is cleared), so the pages found can be counted.
flag=0x1C380
row() { printf '%-36s %9.3f %10d %8s\n' "$@"; }
printf '%d pages, keyword on every tenth page; PDF %s KiB, DOCX %s KiB, XLSX %s KiB\n' "$pages" \
  $(( $(stat -c %s "$work/report.pdf") / 1024 )) $(( $(stat -c %s "$work/report.docx") / 1024 )) \
  $(( $(stat -c %s "$work/report.xlsx") / 1024 ))
printf '%-36s %9s %10s %8s\n' command seconds peak-MiB found

row "norvex-scan (one-line text)" "$start_s" "$start_mib" "-"

# route KIND DOCUMENT SWITCH TOOL_LABEL TOOL_COMMAND: times norvex-scan (the pages with a hit),
# the tool (the count it prints) and the converter alone on DOCUMENT and prints their rows; the
# comparison is kept for the end.
comparisons=()
route() {
  local kind=$1 document=$2 switch=$3 tool_label=$4 tool_command=$5
  local n_s n_mib n_hits t_s t_mib t_hits c_s c_mib
  read -r n_s n_mib < <(measure "$scan" --json --flag "$flag" -e "$keyword" "$document")
  n_hits=$(grep -o '"PageIndex":[^,}]*' "$work/out" | sort -u | wc -l)
  read -r t_s t_mib < <(measure sh -c "$tool_command")
  t_hits=$(cat "$work/out")
  read -r c_s c_mib < <(measure "$converter" "$switch" /src_file "$document" /dst_file "$work/conv/~NX$kind" /tmp_path "$work/conv")
  row "norvex-scan ($kind route)" "$n_s" "$n_mib" "$n_hits"
  row "$tool_label" "$t_s" "$t_mib" "$t_hits"
  row "Kavrin.dll $switch alone" "$c_s" "$c_mib" "-"
  comparisons+=("$(printf '%s\t' "$kind route / ($tool_label)" "$n_s" "$n_mib" "$n_hits" "$t_s" "$t_mib" "$t_hits")")
}

route PDF "$work/report.pdf" /pdf "pdftotext - | grep -c" "pdftotext '$work/report.pdf' - | grep -c '$keyword'"
route DOCX "$work/report.docx" /xunzipdocx "unzip -p | sed (text) | grep -c" \
  "unzip -p '$work/report.docx' word/document.xml | sed 's|</w:p>|\\n|g; s/<[^>]*>//g' | grep -c '$keyword'"
# The shared strings (one line, as spreadsheet programs write them) and the sheets as stored,
# each time the keyword shows counted.
route XLSX "$work/report.xlsx" /xunzipxlsx "unzip -p | grep -o | wc -l" \
  "unzip -p '$work/report.xlsx' xl/sharedStrings.xml 'xl/worksheets/*.xml' | grep -o -F '$keyword' | wc -l"

for line in "${comparisons[@]}"; do
  IFS=$'\t' read -r label n_s n_mib n_hits t_s t_mib t_hits <<< "$line"
  compare "$label" "$n_s" "$n_mib" "$n_hits" "$t_s" "$t_mib" "$t_hits"
  awk -v l="$label" -v a="$n_s" -v b="$t_s" -v s="$start_s" 'BEGIN {
    printf "  without the start-up of the one-line call: %.2f\n", (a - s) / b }'
done
exit "$mismatch"
