#!/usr/bin/env bash
# Times image recognition through norvex-scan (generation 8, then generation 6 alone) against the tesseract command line on the same images, per image once the model is loaded, with peak memory.
#
# Usage: bench/ocr_compare.sh [path/to/norvex-scan] [images]
# norvex-scan -f hands each image to Norvex_ParseFile in one process, as a host does. Each road
# runs on 1 image and on all of them; per image is (all - one) / (images - 1), which leaves out
# the model load, generation 8's start-up pause and process start. The host folder is copied
# with only res8/ or only res/ beside the program, so that one generation does the work.
# tesseract runs once per image (what a user types) and once over a list file (one model load).
# Peak memory: the largest resident set of the road's processes (GNU time, which counts waited
# children, so generation 6 is included); generation 8 runs detached, its own VmHWM is read.
set -euo pipefail

scan=${1:-build/tools/norvex-scan/norvex-scan}
count=${2:-20}
convert=/usr/bin/convert
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
[[ -x "$scan" ]] || { echo "norvex-scan not found at $scan" >&2; exit 2; }
for tool in tesseract "$convert" /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
scan=$(readlink -f "$scan")
tool_folder=$(dirname "$scan")
work=$(mktemp -d)
trap 'pkill -KILL -f "$work/host8/res8/Pylith.dll" 2>/dev/null || true; rm -rf "$work"' EXIT

# Three lines of text per image, a keyword on the second, each image different.
mkdir "$work/images"
for ((i = 0; i < count; i++)); do
  "$convert" -font "$font" -pointsize 28 -background white -fill black \
    label:"Invoice $i for the quarterly budget review
Status: TOPSECRET item $((i * 7919 % 1000)) approved
机密 文件 第 $i 页, please file before Friday" \
    -bordercolor white -border 20 -depth 8 "$work/images/img$i.png"
done
ls "$work"/images/*.png | sort -V > "$work/all.txt"
head -1 "$work/all.txt" > "$work/one.txt"

# One host folder per generation: the program, its library and one companion folder.
for generation in 6 8; do
  host="$work/host$generation"
  mkdir -p "$host"
  cp "$scan" "$host/"
  sub=res; [[ $generation == 8 ]] && sub=res8
  mkdir "$host/$sub"
  cp "$tool_folder/$sub/Pylith.dll" "$host/$sub/"
done

# Runs "$@" (seconds, peak resident KiB of the process and its waited children).
timed() {
  /usr/bin/time -f '%e %M' -o "$work/time" "$@" > "$work/out" 2>/dev/null || true
  tail -1 "$work/time"   # after "Command exited with non-zero status" when there is one
}
# Watches generation 8's VmHWM while the command runs; prints it in KiB.
gen8_peak() {
  local peak=0 pid hwm
  while [[ -e "$work/running" ]]; do
    pid=$(pgrep -f "$work/host8/res8/Pylith.dll" | head -1 || true)
    if [[ -n "$pid" ]]; then
      hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
      ((hwm > peak)) && peak=$hwm
    fi
    sleep 0.05
  done
  echo "$peak"
}
norvex_road() {   # norvex_road <generation> <list>
  mapfile -t files < "$2"
  touch "$work/running"
  gen8_peak > "$work/peak8" &
  local watcher=$!
  local result
  result=$(timed "$work/host$1/norvex-scan" -f -k TOPSECRET "${files[@]}")
  found=$(grep -c '^/' "$work/out" || true)
  rm -f "$work/running"
  wait "$watcher"
  echo "$result $(cat "$work/peak8") $found"
}
cli_each() {   # cli_each <list>
  while read -r image; do tesseract "$image" - -l eng+chi_sim 2>/dev/null; done < "$1"
}
export -f cli_each

per_image() {   # per_image <seconds for all> <seconds for one>
  awk -v a="$1" -v o="$2" -v n="$count" 'BEGIN { printf "%.3f", (a - o) / (n - 1) }'
}

read -r g8_one _ _ _ < <(norvex_road 8 "$work/one.txt")
read -r g8_all g8_kib g8_hwm g8_found < <(norvex_road 8 "$work/all.txt")
read -r g6_one _ _ _ < <(norvex_road 6 "$work/one.txt")
read -r g6_all g6_kib _ g6_found < <(norvex_road 6 "$work/all.txt")
read -r each_one _ < <(timed bash -c "cli_each '$work/one.txt'")
read -r each_all each_kib < <(timed bash -c "cli_each '$work/all.txt'")
each_found=$(grep -c TOPSECRET "$work/out" || true)
read -r list_one _ < <(timed tesseract "$work/one.txt" - -l eng+chi_sim)
read -r list_all list_kib < <(timed tesseract "$work/all.txt" - -l eng+chi_sim)
list_found=$(grep -c TOPSECRET "$work/out" || true)

g8=$(per_image "$g8_all" "$g8_one")
printf '%d images of three text lines (English and Chinese), 8-bit grey PNG\n' "$count"
printf '%-36s %9s %9s %10s %8s %8s\n' road total-s per-image peak-MiB found ratio
row() {   # row <name> <all> <one> <kib> <found>
  local p
  p=$(per_image "$2" "$3")
  printf '%-36s %9.2f %9.3f %10d %8s %8s\n' "$1" "$2" "$p" $(($4 / 1024)) "$5" \
    "$(awk -v x="$p" -v g="$g8" 'BEGIN { printf "%.2fx", x / g }')"
}
row "norvex-scan -f, generation 8" "$g8_all" "$g8_one" "$g8_hwm" "$g8_found"
row "norvex-scan -f, generation 6" "$g6_all" "$g6_one" "$g6_kib" "$g6_found"
row "tesseract per image" "$each_all" "$each_one" "$each_kib" "$each_found"
row "tesseract over a list file" "$list_all" "$list_one" "$list_kib" "$list_found"
printf '(ratio: per-image time over generation 8'"'"'s; generation 8 peak is the companion'"'"'s VmHWM, the host adds %d MiB)\n' $((g8_kib / 1024))
