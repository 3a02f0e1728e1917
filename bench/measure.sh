# Timing for the comparison scripts, sourced once "$work" names the script's scratch folder.
# A script that defines before_each_run has it called before every run (to empty an output folder).

# measure_kib COMMAND...: runs the command three times with its output in "$work/out" (not
# /dev/null: grep and ugrep stop at the first match when they see it); prints the best wall
# seconds and the largest resident set in KiB.
measure_kib() {
  local best="" peak=0 start end kib
  for _ in 1 2 3; do
    if declare -F before_each_run > /dev/null; then before_each_run; fi
    start=$(date +%s.%N)
    /usr/bin/time -f %M -o "$work/time" "$@" > "$work/out" 2> /dev/null || true
    end=$(date +%s.%N)
    kib=$(tail -n 1 "$work/time")   # after a "Command exited with ..." line
    best=$(awk -v s="$start" -v e="$end" -v b="$best" 'BEGIN { t = e - s; print (b == "" || t < b) ? t : b }')
    ((kib > peak)) && peak=$kib
  done
  echo "$best $peak"
}

# measure COMMAND...: as measure_kib, the peak in MiB.
measure() {
  local seconds kib
  read -r seconds kib < <(measure_kib "$@")
  echo "$seconds $((kib / 1024))"
}
