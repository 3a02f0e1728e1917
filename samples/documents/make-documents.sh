#!/usr/bin/env bash
# Makes the sample documents of this folder (zip, awk, printf); run it here to make them again.
set -euo pipefail
cd "$(dirname "$0")"
export LC_ALL=C
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
ct='<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Types xmlns="http://schemas.openxmlformats.org/package/2006/content-types"><Default Extension="rels" ContentType="application/vnd.openxmlformats-package.relationships+xml"/><Default Extension="xml" ContentType="application/xml"/>'
rel='http://schemas.openxmlformats.org/officeDocument/2006/relationships'
rels() { printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><Relationships xmlns="http://schemas.openxmlformats.org/package/2006/relationships">%s</Relationships>' "$1"; }

# contract.docx: two pages, 机密 on page 2.
mkdir -p "$work/docx/_rels" "$work/docx/word"
printf '%s<Override PartName="/word/document.xml" ContentType="application/vnd.openxmlformats-officedocument.wordprocessingml.document.main+xml"/></Types>' "$ct" > "$work/docx/[Content_Types].xml"
rels "<Relationship Id=\"rId1\" Type=\"$rel/officeDocument\" Target=\"word/document.xml\"/>" > "$work/docx/_rels/.rels"
printf '%s' '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><w:document xmlns:w="http://schemas.openxmlformats.org/wordprocessingml/2006/main"><w:body><w:p><w:r><w:t>供货合同</w:t></w:r></w:p><w:p><w:r><w:t>第一页：双方信息。</w:t></w:r></w:p><w:p><w:r><w:br w:type="page"/></w:r></w:p><w:p><w:r><w:t>付款条款属于机密，请勿外传。</w:t></w:r></w:p></w:body></w:document>' > "$work/docx/word/document.xml"
rm -f contract.docx && (cd "$work/docx" && zip -q -X -r "$OLDPWD/contract.docx" '[Content_Types].xml' _rels word)

# budget.xlsx: two sheets, 绝密 on sheet 2.
mkdir -p "$work/xlsx/_rels" "$work/xlsx/xl/_rels" "$work/xlsx/xl/worksheets"
printf '%s<Override PartName="/xl/workbook.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sheet.main+xml"/><Override PartName="/xl/worksheets/sheet1.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/worksheets/sheet2.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.worksheet+xml"/><Override PartName="/xl/sharedStrings.xml" ContentType="application/vnd.openxmlformats-officedocument.spreadsheetml.sharedStrings+xml"/></Types>' "$ct" > "$work/xlsx/[Content_Types].xml"
rels "<Relationship Id=\"rId1\" Type=\"$rel/officeDocument\" Target=\"xl/workbook.xml\"/>" > "$work/xlsx/_rels/.rels"
rels "<Relationship Id=\"rId1\" Type=\"$rel/worksheet\" Target=\"worksheets/sheet1.xml\"/><Relationship Id=\"rId2\" Type=\"$rel/worksheet\" Target=\"worksheets/sheet2.xml\"/><Relationship Id=\"rId3\" Type=\"$rel/sharedStrings\" Target=\"sharedStrings.xml\"/>" > "$work/xlsx/xl/_rels/workbook.xml.rels"
sml='xmlns="http://schemas.openxmlformats.org/spreadsheetml/2006/main"'
printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><workbook %s xmlns:r="%s"><sheets><sheet name="汇总" sheetId="1" r:id="rId1"/><sheet name="薪酬" sheetId="2" r:id="rId2"/></sheets></workbook>' "$sml" "$rel" > "$work/xlsx/xl/workbook.xml"
printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><sst %s count="3" uniqueCount="3"><si><t>部门</t></si><si><t>预算</t></si><si><t>绝密：薪酬明细</t></si></sst>' "$sml" > "$work/xlsx/xl/sharedStrings.xml"
printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet %s><sheetData><row r="1"><c r="A1" t="s"><v>0</v></c><c r="B1" t="s"><v>1</v></c></row><row r="2"><c r="A2"><v>12</v></c><c r="B2"><v>3400.5</v></c></row></sheetData></worksheet>' "$sml" > "$work/xlsx/xl/worksheets/sheet1.xml"
printf '<?xml version="1.0" encoding="UTF-8" standalone="yes"?><worksheet %s><sheetData><row r="1"><c r="A1" t="s"><v>2</v></c></row></sheetData></worksheet>' "$sml" > "$work/xlsx/xl/worksheets/sheet2.xml"
rm -f budget.xlsx && (cd "$work/xlsx" && zip -q -X -r "$OLDPWD/budget.xlsx" '[Content_Types].xml' _rels xl)

# minutes.odt: two pages, 秘密 on page 2.
mkdir -p "$work/odt/META-INF"
printf 'application/vnd.oasis.opendocument.text' > "$work/odt/mimetype"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?><manifest:manifest xmlns:manifest="urn:oasis:names:tc:opendocument:xmlns:manifest:1.0" manifest:version="1.2"><manifest:file-entry manifest:full-path="/" manifest:media-type="application/vnd.oasis.opendocument.text"/><manifest:file-entry manifest:full-path="content.xml" manifest:media-type="text/xml"/></manifest:manifest>' > "$work/odt/META-INF/manifest.xml"
printf '%s' '<?xml version="1.0" encoding="UTF-8"?><office:document-content xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" xmlns:text="urn:oasis:names:tc:opendocument:xmlns:text:1.0" office:version="1.2"><office:body><office:text><text:h>会议纪要</text:h><text:p>出席：各部门负责人。</text:p><text:soft-page-break/><text:p>第二项议题属于秘密事项。</text:p></office:text></office:body></office:document-content>' > "$work/odt/content.xml"
rm -f minutes.odt && (cd "$work/odt" && zip -q -X -0 "$OLDPWD/minutes.odt" mimetype && zip -q -X -r "$OLDPWD/minutes.odt" META-INF content.xml)

# briefing.pdf: three pages of Helvetica text, [secret] on page 3.
awk 'BEGIN {
  split("Briefing, page one|Schedule and travel, page two|Closing notes: the route is [secret] until Friday.", lines, "|")
  n = 0; pos = 0
  emit("%PDF-1.4\n")
  obj("<< /Type /Catalog /Pages 2 0 R >>")
  obj("<< /Type /Pages /Kids [5 0 R 7 0 R 9 0 R] /Count 3 >>")
  obj("<< /Type /Font /Subtype /Type1 /BaseFont /Helvetica /Encoding /WinAnsiEncoding >>")
  for (p = 1; p <= 3; p++) {
    s = "BT /F1 16 Tf 72 720 Td (" lines[p] ") Tj ET"
    obj("<< /Length " length(s) " >>\nstream\n" s "\nendstream")
    obj("<< /Type /Page /Parent 2 0 R /MediaBox [0 0 612 792] /Resources << /Font << /F1 3 0 R >> >> /Contents " (2 + 2 * p) " 0 R >>")
  }
  xref = pos
  emit("xref\n0 " (n + 1) "\n0000000000 65535 f \n")
  for (i = 1; i <= n; i++) emit(sprintf("%010d 00000 n \n", off[i]))
  emit("trailer\n<< /Size " (n + 1) " /Root 1 0 R >>\nstartxref\n" xref "\n%%EOF\n")
}
function emit(s) { printf "%s", s; pos += length(s) }
function obj(body) { n++; off[n] = pos; emit(n " 0 obj\n" body "\nendobj\n") }' > briefing.pdf

# memo.rtf: GBK text in code page 936 (\'hh), 秘密 among it.
printf '%s\n' '{\rtf1\ansi\ansicpg936\deff0{\fonttbl{\f0\fnil\fcharset134 SimSun;}}{\*\generator make-documents;}' \
  '\f0\fs24 \'"'"'b1\'"'"'be\'"'"'b1\'"'"'b8\'"'"'cd\'"'"'fc\'"'"'ca\'"'"'f4\'"'"'d3\'"'"'da\'"'"'c3\'"'"'d8\'"'"'c3\'"'"'dc\'"'"'a1\'"'"'a3\par' \
  '}' > memo.rtf
