#!/usr/bin/env bash
# Times image recognition through the public API (bench_ocr: one thread, then the three parse threads) against the tesseract command line on the same images, checks that both found the same images, and prints per-image times, ratios and peak memory.
#
# Usage: bench/ocr_compare.sh [build folder] [images]
# The images (24 by default) are of mixed sizes: text blocks of 2 to 21 lines at 20 to 40 points
# (English and Chinese, a keyword on one line) and every sixth one a drawing without text.
# bench_ocr runs from a host folder of its own with the companions beside it (res/, res8/), as a
# host does, so the engine finds and ends only its own companions. "single" hands each image to
# Norvex_ParseFile in turn; "queue" pushes them to the three parse threads. tesseract runs once per
# image, as a user types it, loading its model every time; then one image, each whole process
# timed. Each figure is the best of three runs; the ratios are printed only when both found the
# same images. Peak memory (the largest of the three runs): the host's own, the summed VmHWM of
# the engine's OCR companions, and the largest tesseract process.
set -euo pipefail

build=${1:-build}
count=${2:-24}
convert=/usr/bin/convert
font=/usr/share/fonts/truetype/wqy/wqy-microhei.ttc
bench=$build/bench/bench_ocr
companions=$build/tools/norvex-scan
for tool in tesseract "$convert" /usr/bin/time; do
  command -v "$tool" >/dev/null || { echo "$tool is missing" >&2; exit 2; }
done
[[ -x "$bench" && -x "$companions/res8/Pylith.dll" ]] || { echo "build $build first (bench_ocr, Pylith.dll)" >&2; exit 2; }
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT   # bench_ocr ends its own companions; nothing else is started in the background

# Text in blocks of at most six lines (the label renderer's size limit), stacked.
text_image() {   # text_image <index> <lines> <points> <output>
  local i=$1 lines=$2 points=$3 out=$4 block=() text="" l
  for ((l = 0; l < lines; l++)); do
    text+="Line $l of report $i on the budget, the plans and the schedule"$'\n'
    if (((l + 1) % 6 == 0)); then
      "$convert" -font "$font" -pointsize "$points" -background white -fill black label:"${text%$'\n'}" "$work/block${#block[@]}.png"
      block+=("$work/block${#block[@]}.png")
      text=""
    fi
  done
  text+="Status: TOPSECRET item $((i * 7919 % 1000)) approved"$'\n'"机密 文件 第 $i 页"
  "$convert" -font "$font" -pointsize "$points" -background white -fill black label:"$text" "$work/block${#block[@]}.png"
  block+=("$work/block${#block[@]}.png")
  "$convert" "${block[@]}" -background white -append -bordercolor white -border 24 -colorspace Gray -depth 8 "$out"
  rm -f "${block[@]}"
}
mkdir "$work/images"
for ((i = 0; i < count; i++)); do
  out="$work/images/img$i.png"
  if ((i % 6 == 5)); then
    "$convert" -size $((400 + i * 30))x$((300 + i * 20)) xc:white -fill gray60 -draw "rectangle 40,40 300,200" \
      -draw "circle 340,120 380,160" -colorspace Gray -depth 8 "$out"
  else
    text_image "$i" $((2 + i * 5 % 20)) $((20 + i % 5 * 5)) "$out"
  fi
done
mapfile -t images < <(ls "$work"/images/*.png | sort -V)

host="$work/host"
mkdir -p "$host/res" "$host/res8"
cp "$bench" "$host/"
cp "$companions/res/Pylith.dll" "$host/res/"
cp "$companions/res8/Pylith.dll" "$host/res8/"

source "$(dirname "$0")/measure.sh"

# norvex single|queue: "seconds host-KiB companions companion-KiB", the best time and the largest
# peaks of three runs; the paths each run found in $work/found-<mode>.<run>.
norvex() {
  local best="" host_peak=0 companion_peak=0 run seconds host_kib companion_count companion_kib
  for run in 1 2 3; do
    "$host/bench_ocr" "$1" TOPSECRET "${images[@]}" > "$work/out-$1"
    tail -n +2 "$work/out-$1" | sort > "$work/found-$1.$run"
    read -r seconds _ host_kib companion_count companion_kib < "$work/out-$1"
    best=$(awk -v t="$seconds" -v b="$best" 'BEGIN { print (b == "" || t < b) ? t : b }')
    ((host_kib > host_peak)) && host_peak=$host_kib
    ((companion_kib > companion_peak)) && companion_peak=$companion_kib
  done
  echo "$best $host_peak $companion_count $companion_peak"
}
read -r single_s single_host single_n single_kib < <(norvex single)
read -r queue_s queue_host queue_n queue_kib < <(norvex queue)

cli_each() {
  for image in "$@"; do
    if tesseract "$image" - -l eng+chi_sim 2>/dev/null | grep -q TOPSECRET; then echo "$image"; fi
  done
}
read -r cli_s cli_kib < <(measure_kib bash -c "$(declare -f cli_each); cli_each \"\$@\"" _ "${images[@]}")
sort "$work/out" > "$work/found-cli"

# One image, each whole process timed: the model load is in both.
read -r one_norvex _ < <(measure_kib "$host/bench_ocr" single TOPSECRET "${images[0]}")
read -r one_cli _ < <(measure_kib tesseract "${images[0]}" - -l eng+chi_sim)

found=$(wc -l < "$work/found-cli")
for run in "$work"/found-single.* "$work"/found-queue.*; do
  if ! cmp -s "$run" "$work/found-cli"; then
    echo "Norvex (${run##*/found-}) and tesseract found different images; no ratio is printed:" >&2
    diff "$run" "$work/found-cli" >&2 || true
    exit 1
  fi
done

n=${#images[@]}
printf '%d images of mixed sizes (%d with a keyword line, %d without text), found by both: %d\n' \
  "$n" $((n - n / 6)) $((n / 6)) "$found"
printf '%-40s %8s %10s %12s\n' road total-s per-image-s peak-MiB
row() { printf '%-40s %8.2f %10.3f %12s\n' "$1" "$2" "$(awk -v t="$2" -v n="$n" 'BEGIN { print t / n }')" "$3"; }
mib() { echo $(($1 / 1024)); }
row "Norvex, one thread (Norvex_ParseFile)" "$single_s" "host $(mib "$single_host") + $single_n OCR $(mib "$single_kib")"
row "Norvex, three parse threads (PushFile)" "$queue_s" "host $(mib "$queue_host") + $queue_n OCR $(mib "$queue_kib")"
row "tesseract IMG - | grep, per image" "$cli_s" "$(mib "$cli_kib")"
printf 'one image, whole process: Norvex %.3f s, tesseract %.3f s\n' "$one_norvex" "$one_cli"
awk -v s="$single_s" -v q="$queue_s" -v c="$cli_s" 'BEGIN {
  printf "tesseract / Norvex one thread: %.2fx   tesseract / Norvex three threads: %.2fx   three threads over one: %.2fx\n", c / s, c / q, s / q }'
