#!/usr/bin/env bash
# Times the EML and MHT routes on a mail of base64 text parts through norvex-scan against Python's email package decoding the same parts and searching them, with peak memory.
#
# Usage: bench/mail_compare.sh [path/to/norvex-scan] [MiB]
# norvex-scan calls the public API as a host does: a file named on its command line goes to
# Norvex_ParseFile, so the figures are the routes' (the EML route runs the converter Kavrin.dll
# beside norvex-scan, which is also timed alone). The keyword is in the first and the last part;
# norvex-scan -c counts every hit and Python every occurrence in the decoded parts, and a ratio is
# printed only when the two counts agree. Each figure is the best of three runs; peak memory is
# the largest resident set of the run (GNU time: of the process or of a child it waited for, so
# for the EML route the converter's when it is the larger).
set -euo pipefail

scan=${1:-build/tools/norvex-scan/norvex-scan}
mib=${2:-64}
keyword=zanzibar
converter=$(dirname "$scan")/Kavrin.dll
for program in "$scan" "$converter"; do
  [[ -x "$program" ]] || { echo "$program not found" >&2; exit 2; }
done
for tool in base64 python3 /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# One text part of 1 MiB per MiB asked for, each base64 in the mail; the keyword in the first and the last.
part() {
  awk -v n="$1" -v k="$2" 'BEGIN {
    srand(n); line = 0
    while (size < 1048576) {
      s = sprintf("%d %d lorem ipsum dolor sit amet %x consectetur adipiscing elit sed do eiusmod", n, line, int(rand() * 1e9))
      if (k != "" && line == 5000) s = s " " k
      print s; size += length(s) + 1; line++
    }
  }' | base64
}
# mail KIND TYPE: an .eml of text/plain parts or an .mht of text/html parts.
mail() {
  local file=$work/mail.$1
  {
    printf 'Subject: quarterly figures\r\nFrom: ann@example.org\r\nTo: bob@example.org\r\nMIME-Version: 1.0\r\n'
    printf 'Content-Type: multipart/mixed; boundary="part-boundary"\r\n\r\n'
    for ((i = 0; i < mib; i++)); do
      printf -- '--part-boundary\r\nContent-Type: %s; charset=utf-8\r\nContent-Transfer-Encoding: base64\r\n\r\n' "$2"
      if ((i == 0 || i == mib - 1)); then part "$i" "$keyword"; else part "$i" ""; fi
    done
    printf -- '--part-boundary--\r\n'
  } > "$file"
  cat "$file" > /dev/null
}
mail eml text/plain
mail mht text/html

source "$(dirname "$0")/measure.sh"

python_search='
import email, email.policy, sys
message = email.message_from_binary_file(open(sys.argv[1], "rb"), policy=email.policy.default)
key = sys.argv[2].encode()
print(sum(part.get_payload(decode=True).count(key) for part in message.walk() if not part.is_multipart()))
'
# norvex-scan -c: every hit counted, PATH:HITS for each file with findings.
scan_mail() { measure "$scan" -c --no-progress --base-folder "$work" -e "$keyword" "$1"; }
hits() { awk -F: '{ n += $NF } END { print n + 0 }' "$work/out"; }
row() { printf '%-36s %9.3f %10d %8s\n' "$1" "$2" "$3" "$4"; }
printf 'mail of %d base64 text parts of 1 MiB (%s MiB on disk), keyword in the first and the last\n' "$mib" \
  "$(awk -v n="$(stat -c %s "$work/mail.eml")" 'BEGIN { printf "%.1f", n / 1048576 }')"
printf '%-36s %9s %10s %8s\n' command seconds peak-MiB found
read -r eml_s eml_mib < <(scan_mail "$work/mail.eml")
eml_found=$(hits)
row "norvex-scan -c (EML route)" "$eml_s" "$eml_mib" "$eml_found"
mkdir "$work/outputs"
read -r conv_s conv_mib < <(measure "$converter" /eml /src_file "$work/mail.eml" /dst_file "$work/outputs/m" /tmp_path "$work/outputs")
row "  of it Kavrin.dll /eml alone" "$conv_s" "$conv_mib" "-"
read -r mht_s mht_mib < <(scan_mail "$work/mail.mht")
mht_found=$(hits)
row "norvex-scan -c (MHT route)" "$mht_s" "$mht_mib" "$mht_found"
read -r py_eml_s py_eml_mib < <(measure python3 -c "$python_search" "$work/mail.eml" "$keyword")
py_eml_found=$(cat "$work/out")
row "python3 email (EML): decode + find" "$py_eml_s" "$py_eml_mib" "$py_eml_found"
read -r py_mht_s py_mht_mib < <(measure python3 -c "$python_search" "$work/mail.mht" "$keyword")
py_mht_found=$(cat "$work/out")
row "python3 email (MHT): decode + find" "$py_mht_s" "$py_mht_mib" "$py_mht_found"
# What norvex-scan takes for a file of one line: loading, the handle, the OCR channel and back.
printf 'hello\n' > "$work/tiny.txt"
read -r tiny_s tiny_mib < <(scan_mail "$work/tiny.txt")
row "norvex-scan -c (one-line file)" "$tiny_s" "$tiny_mib" "-"
compare "EML / python" "$eml_s" "$eml_mib" "$eml_found" "$py_eml_s" "$py_eml_mib" "$py_eml_found"
compare "MHT / python" "$mht_s" "$mht_mib" "$mht_found" "$py_mht_s" "$py_mht_mib" "$py_mht_found"
if ((mismatch == 0)); then
  awk -v e="$eml_s" -v m="$mht_s" -v p="$py_eml_s" -v q="$py_mht_s" -v t="$tiny_s" 'BEGIN {
    printf "without the start-up of norvex-scan: EML / python: %.2f, MHT / python: %.2f\n", (e - t) / p, (m - t) / q
  }'
fi
exit "$mismatch"
