#!/usr/bin/env bash
# Checks Norvex against the free text tools on real documents written by other software.
#
# Usage: bench/real_documents.sh [path/to/norvex-scan] [documents-per-kind]
# The documents come from installed Debian packages: the office suite's templates (text,
# spreadsheet and presentation templates in its own format), each also saved by the suite in
# the other formats a user meets (.doc .docx .rtf .pdf, .xls .xlsx, .ppt .pptx), and the
# templates of python3-docx; beside them the PDF manuals and HTML pages packages put under
# /usr/share/doc and the mail messages of Python's e-mail tests (as .eml). For every document a handful of distinctive words is picked from the text of
# its source template (odt2txt), or, for the manuals and pages, which have none, from the free
# tool's own text (so there the tool finds all by construction); then the free tool a user would
# pick for the format (pdftotext, catdoc, xls2csv, catppt, unrtf, odt2txt, html2text, Python's
# email package, unzip + sed) and norvex-scan are each asked whether the document holds each word. Per format it prints documents, words
# checked, found by Norvex, found by the tool, and the totals. Words that one of the two missed
# are listed in $REAL_DOCUMENTS_MISSES (default: $TMPDIR/real_documents.misses).
# Nothing downloaded is kept: the converted documents live in a temporary folder.
set -euo pipefail

scan=${1:-build/tools/norvex-scan/norvex-scan}
per_kind=${2:-8}
misses=${REAL_DOCUMENTS_MISSES:-${TMPDIR:-/tmp}/real_documents.misses}
templates=/usr/lib/libreoffice/share/template
# What this check needs (scripts/install-deps.sh --real-documents installs it).
mail_tests=/usr/lib/python3.11/test/test_email/data
for tool in soffice pdftotext catdoc xls2csv catppt unrtf odt2txt html2text unzip python3; do
  command -v "$tool" >/dev/null || { echo "$tool is missing (run scripts/install-deps.sh --real-documents)" >&2; exit 2; }
done
for folder in "$templates" "$mail_tests"; do
  [[ -d $folder ]] || { echo "$folder is missing (run scripts/install-deps.sh --real-documents)" >&2; exit 2; }
done
dpkg -L python3-docx >/dev/null 2>&1 || { echo "python3-docx is missing (run scripts/install-deps.sh --real-documents)" >&2; exit 2; }
[[ -x "$scan" ]] || { echo "not found: $scan" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
export LC_ALL=C.UTF-8

# The source documents: the first templates of each kind, in a stable order.
mkdir -p "$work/src" "$work/docs" "$work/pictures"
declare -A origin   # document stem → the packaged file it came from
pick_templates() { find "$templates" -name "*.$1" | sort | head -n "$per_kind"; }
n=0
for kind in ott ots otp; do
  while read -r t; do
    n=$((n + 1))
    cp "$t" "$work/src/d$n.$kind"
    origin[d$n]=$t
  done < <(pick_templates "$kind")
done
while read -r t; do n=$((n + 1)); cp "$t" "$work/src/d$n.docx"; origin[d$n]=$t; done < <(dpkg -L python3-docx | grep '\.docx$')

# Every hit is reported (the first-hit bit 0x20000 is cleared in --flag), so each word is seen.
# Each template saved by the suite in the formats of its kind, with a private profile so that
# a running instance of another user is left alone.
convert() { # kind → target formats
  local kind=$1; shift
  local files=("$work"/src/*."$kind")
  [[ -e "${files[0]}" ]] || return 0
  for fmt in "$@"; do
    timeout 600 soffice -env:UserInstallation="file://$work/profile" --headless --norestore \
      --convert-to "$fmt" --outdir "$work/docs" "${files[@]}" >/dev/null 2>&1 || true
  done
}
convert ott doc docx rtf pdf
convert ots xls xlsx
convert otp ppt pptx pdf
cp "$work"/src/* "$work/docs/"
n=0
while read -r f; do n=$((n + 1)); cp "$f" "$work/docs/m$n.${f##*.}"; origin[m$n]=$f; done < <(
  { find /usr/share/doc -type f -name '*.pdf' | sort | head -n "$per_kind"
    find /usr/share/doc -type f -name '*.html' -size +2k | sort | head -n "$per_kind"; })
while read -r f; do n=$((n + 1)); cp "$f" "$work/docs/m$n.eml"; origin[m$n]=$f; done < <(
  find "$mail_tests" -name 'msg_*.txt' | sort | head -n "$per_kind")

# The words a document should hold: distinctive words of its source's text.
# odt2txt's text without its placeholders for pictures ("[-- Image: Graphic1 --]"): frame names.
odf_text() { odt2txt "$1" 2>/dev/null | sed 's/\[-- Image: [^]]* --\]//g'; }
source_text() { # document → text
  local stem=${1##*/}
  stem=${stem%%.*}
  [[ $stem == m* ]] && { tool_text "$1"; return; }
  local f
  for f in "$work"/src/"$stem".*; do
    case "$f" in
      *.docx) unzip -p "$f" 'word/*.xml' | sed 's/<[^>]*>/ /g' ;;
      *) odf_text "$f" ;;
    esac
  done
}
pick_words() { # text on stdin → up to 6 words, spread over the sorted distinct words
  grep -oE '[A-Za-z]{7,}' | sort -u | awk '{ w[NR] = $0 } END {
    if (NR == 0) exit; step = NR / 6; if (step < 1) step = 1
    for (i = 1; i <= NR && c < 6; i += step) { print w[int(i)]; c++ } }'
}
# The free tool's text of a document.
tool_text() {
  case "$1" in
    *.pdf) pdftotext -q "$1" - ;;
    *.doc) catdoc -w -d utf-8 "$1" ;;
    *.xls) xls2csv -d utf-8 "$1" ;;
    *.ppt) catppt -d utf-8 "$1" ;;
    *.rtf) (cd "$work/pictures" && unrtf --text --quiet "$1") ;;   # it writes the pictures it meets
    *.docx) unzip -p "$1" 'word/*.xml' ;;
    *.xlsx) unzip -p "$1" 'xl/sharedStrings.xml' 'xl/worksheets/*.xml' ;;
    *.pptx) unzip -p "$1" 'ppt/slides/*.xml' 'ppt/notesSlides/*.xml' ;;
    *.html) html2text -utf8 "$1" ;;
    *.eml) python3 -c '
import email, email.policy, sys
message = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
print(message.get("subject", ""))
for part in message.walk():
    if part.get_content_maintype() == "text":
        try: print(part.get_content())
        except Exception: pass' "$1" ;;
    *) odf_text "$1" ;;
  esac 2>/dev/null | sed 's/<[^>]*>//g'
}

: > "$misses"
declare -A docs words by_norvex by_tool
for doc in "$work"/docs/*; do
  name=${doc##*/}; stem=${name%%.*}; fmt=${name##*.}
  mapfile -t list < <(source_text "$doc" | pick_words)
  ((${#list[@]})) || continue
  tool=$(tool_text "$doc" || true)
  keywords=$(IFS='|'; echo "${list[*]}")
  found=$("$scan" --json --no-progress -s --flag 0x1C380 -e "$keywords" "$doc" 2>/dev/null | python3 -c '
import json, sys
seen = set()
for line in sys.stdin:
    line = line.strip()
    if line.startswith("{"):
        for m in json.loads(line).get("MatchInfo", []):
            seen.add(m.get("Keyword", "").lower())
print("\n".join(sorted(seen)))' || true)
  docs[$fmt]=$((${docs[$fmt]:-0} + 1))
  for w in "${list[@]}"; do
    words[$fmt]=$((${words[$fmt]:-0} + 1))
    in_norvex=0; in_tool=0
    grep -qxiF "$w" <<<"$found" && in_norvex=1
    grep -qiF "$w" <<<"$tool" && in_tool=1
    by_norvex[$fmt]=$((${by_norvex[$fmt]:-0} + in_norvex))
    by_tool[$fmt]=$((${by_tool[$fmt]:-0} + in_tool))
    ((in_norvex && in_tool)) || echo "$fmt $name (${origin[$stem]}) $w norvex=$in_norvex tool=$in_tool" >> "$misses"
  done
done

row() { awk -v f="$1" -v d="$2" -v w="$3" -v n="$4" -v t="$5" \
  'BEGIN { printf "%-6s %5d %6d %6d %5.1f%% %6d %5.1f%%\n", f, d, w, n, 100 * n / w, t, 100 * t / w }'; }
printf '%-6s %5s %6s %13s %13s\n' format docs words norvex tool
td=0 tw=0 tn=0 tt=0
for fmt in $(printf '%s\n' "${!docs[@]}" | sort); do
  d=${docs[$fmt]} w=${words[$fmt]} nv=${by_norvex[$fmt]} tl=${by_tool[$fmt]}
  row "$fmt" "$d" "$w" "$nv" "$tl"
  td=$((td + d)) tw=$((tw + w)) tn=$((tn + nv)) tt=$((tt + tl))
done
row all "$td" "$tw" "$tn" "$tt"
echo "words one of the two missed: $misses"
