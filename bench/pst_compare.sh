#!/usr/bin/env bash
# Times PST stores read end to end through norvex-scan against pffexport + grep on the same stores, with peak memory.
#
# Usage: bench/pst_compare.sh [path/to/norvex-scan] [MiB] [store.pst]
# No program here writes PST stores (libpff reads only), so the corpus is MiB of copies of one real
# store (default ../shared/testdata/pst/outlook.pst, 265 KiB: 3 folders, 2 messages with HTML and
# plain bodies and 11 picture attachments each). norvex-scan hands each store named on its command
# line to Norvex_ParseFile as a host does, without pacing: each store is opened, every folder
# walked, subjects and bodies matched and every attachment of a wanted type handed to the
# per-file scan; pictures that come out of mail are not recognised (the other side reads none).
# The other side is what a user would run instead: pffexport on each store, then grep -rl over
# what it exported. Both list the stores that hold the keyword, and a ratio is printed only when
# the two counts agree. Each figure is the best of three runs; peak memory is
# the largest resident set of one run (GNU time).
set -euo pipefail

scan=${1:-build/tools/norvex-scan/norvex-scan}
mib=${2:-1024}
store=${3:-${NORVEX_MAIL_SAMPLES:-$(dirname "$0")/../../shared/testdata}/pst/outlook.pst}
keyword=Streamlined
if [[ ! -x "$scan" ]]; then
  echo "norvex-scan not found at $scan" >&2
  exit 2
fi
if [[ ! -f "$store" ]]; then
  echo "no store at $store (give its path, or set NORVEX_MAIL_SAMPLES to the folder that holds pst/)" >&2
  exit 2
fi
for tool in pffexport grep /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

mkdir "$work/stores"
size=$(stat -c %s "$store")
copies=$(( (mib * 1048576 + size - 1) / size ))
for ((i = 0; i < copies; i++)); do cp "$store" "$work/stores/s$i.pst"; done
cat "$work"/stores/*.pst > /dev/null

source "$(dirname "$0")/measure.sh"

# Flag: contents and built-in types, every hit (no first-hit stop, so each store is read to its
# end) and no mail pictures (NORVEX_FLAG_MAIL_IMAGES clear); norvex-scan adds the no-pacing bit.
read -r norvex_s norvex_mib < <(measure "$scan" -l --no-progress --base-folder "$work" --flag 0x1C080 \
  -e "$keyword" "$work"/stores/*.pst)
norvex_hits=$(wc -l < "$work/out")

# The loop's peak is that of its largest process (GNU time counts the children it waited for).
cat > "$work/export.sh" <<SCRIPT
#!/usr/bin/env bash
set -e
rm -rf "$work/exported"; mkdir "$work/exported"
for f in "$work"/stores/*.pst; do
  pffexport -q -t "$work/exported/\$(basename "\$f")" "\$f" > /dev/null 2>&1 || true
done
grep -rl "$keyword" "$work/exported" | sed -E 's|.*/exported/([^/]*)[.]export/.*|\\1|' | sort -u | wc -l
SCRIPT
chmod +x "$work/export.sh"
read -r pff_s pff_mib < <(measure "$work/export.sh")
pff_hits=$(cat "$work/out")

printf '%d copies of %s (%d KiB), %d MiB in all, keyword in every store\n' "$copies" "$(basename "$store")" \
  $((size / 1024)) $((copies * size / 1048576))
printf '%-34s %9s %10s %8s\n' command seconds peak-MiB found
printf '%-34s %9.3f %10d %8s\n' "norvex-scan -l (PST route)" "$norvex_s" "$norvex_mib" "$norvex_hits"
printf '%-34s %9.3f %10d %8s\n' "pffexport each + grep -rl" "$pff_s" "$pff_mib" "$pff_hits"
compare "norvex / (pffexport + grep)" "$norvex_s" "$norvex_mib" "$norvex_hits" "$pff_s" "$pff_mib" "$pff_hits"
exit "$mismatch"
