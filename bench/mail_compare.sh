#!/usr/bin/env bash
# Times the EML and MHT routes on a mail of base64 text parts through norvex-scan against Python's email package decoding the same parts and searching them, with peak memory.
#
# Usage: bench/mail_compare.sh [path/to/norvex-scan] [MiB]
# norvex-scan calls the public API as a host does: -f hands each file to Norvex_ParseFile, so the
# figures are the routes' (the EML route runs the converter Kavrin.dll beside norvex-scan). Each
# figure is the best of three runs; peak memory is the largest resident set of the run (GNU time;
# for the EML route that of norvex-scan, the converter runs as its own process and is timed apart).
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

# One text part of 1 MiB per MiB asked for, each base64 in the mail; the keyword in the last part.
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
      if ((i == mib - 1)); then part "$i" "$keyword"; else part "$i" ""; fi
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
print(sum(1 for part in message.walk() if not part.is_multipart() and key in part.get_payload(decode=True)))
'
row() { printf '%-32s %9.3f %10d %8s\n' "$1" "$2" "$3" "$4"; }
printf 'mail of %d base64 text parts of 1 MiB (%s MiB on disk), keyword in the last\n' "$mib" \
  "$(awk -v n="$(stat -c %s "$work/mail.eml")" 'BEGIN { printf "%.1f", n / 1048576 }')"
printf '%-32s %9s %10s %8s\n' command seconds peak-MiB found
read -r eml_s eml_mib < <(measure "$scan" -f -k "$keyword" "$work/mail.eml")
eml_found=$(grep -c '^/' "$work/out" || true)
row "norvex-scan -f (EML route)" "$eml_s" "$eml_mib" "$eml_found"
mkdir "$work/outputs"
read -r conv_s conv_mib < <(measure "$converter" /eml /src_file "$work/mail.eml" /dst_file "$work/outputs/m" /tmp_path "$work/outputs")
row "  of it Kavrin.dll /eml alone" "$conv_s" "$conv_mib" "-"
read -r mht_s mht_mib < <(measure "$scan" -f -k "$keyword" "$work/mail.mht")
mht_found=$(grep -c '^/' "$work/out" || true)
row "norvex-scan -f (MHT route)" "$mht_s" "$mht_mib" "$mht_found"
read -r py_s py_mib < <(measure python3 -c "$python_search" "$work/mail.eml" "$keyword")
py_found=$(cat "$work/out")
row "python3 email: decode + find" "$py_s" "$py_mib" "$py_found"
# What norvex-scan takes for a file of one line: loading, the handle, the OCR channel and back.
printf 'hello\n' > "$work/tiny.txt"
read -r tiny_s tiny_mib < <(measure "$scan" -f -k "$keyword" "$work/tiny.txt")
row "norvex-scan -f (one-line file)" "$tiny_s" "$tiny_mib" "-"
compare "EML / python" "$eml_s" "$eml_mib" "$eml_found" "$py_s" "$py_mib" "$py_found"
compare "MHT / python" "$mht_s" "$mht_mib" "$mht_found" "$py_s" "$py_mib" "$py_found"
awk -v e="$eml_s" -v m="$mht_s" -v p="$py_s" -v t="$tiny_s" 'BEGIN {
  printf "without the start-up of norvex-scan: EML / python: %.2f, MHT / python: %.2f\n", (e - t) / p, (m - t) / p
}'
exit "$mismatch"
