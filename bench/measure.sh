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

# measure_count COMMAND...: as measure_kib, then the number the command printed first (a grep -c
# count; 0 when it printed none, as ripgrep does for no hit).
measure_count() {
  local seconds kib
  read -r seconds kib < <(measure_kib "$@")
  echo "$seconds $kib $(head -n 1 "$work/out" | grep -o '^[0-9]*' || echo 0)"
}

# measure COMMAND...: as measure_kib, the peak in MiB.
measure() {
  local seconds kib
  read -r seconds kib < <(measure_kib "$@")
  echo "$seconds $((kib / 1024))"
}

# Set to 1 by compare when the two sides found different things; a script exits with it.
mismatch=0

# compare LABEL NORVEX_S NORVEX_MIB NORVEX_FOUND TOOL_S TOOL_MIB TOOL_FOUND: prints the time and
# peak-memory ratios (Norvex ÷ tool; below 1: Norvex faster or smaller) only when both sides found
# the same, else says what each found and sets mismatch.
compare() {
  local label=$1 n_s=$2 n_mib=$3 n_found=$4 t_s=$5 t_mib=$6 t_found=$7
  if [[ "$n_found" != "$t_found" ]]; then
    printf '%s: Norvex found %s, the tool %s: no ratio\n' "$label" "$n_found" "$t_found"
    mismatch=1
    return 0
  fi
  awk -v l="$label" -v a="$n_s" -v b="$t_s" -v c="$n_mib" -v d="$t_mib" -v f="$n_found" 'BEGIN {
    printf "%s: time ratio %.2f, peak memory ratio %.2f (%d / %d MiB), both found %s\n",
           l, (b > 0 ? a / b : 0), c / (d > 0 ? d : 1), c, d, f }'
}

# checked_ratio RULE NORVEX_S NORVEX_FOUND TOOL_S TOOL_COUNT: sets $checked to Norvex's time over
# the tool's when both found the same, else to what each found (and $mismatch to 1). RULE hits:
# none on both sides, or Norvex's hits at least the tool's lines with a hit; RULE file: Norvex's
# 1 or 0 says whether the tool counted a line. A tool that did not run ("-") gives "-".
checked_ratio() {
  local rule=$1
  shift
  local same=0
  if [[ $3 == - ]]; then
    checked=-
    return
  fi
  if [[ ! $2 =~ ^[0-9]+$ ]]; then
    checked="Norvex failed"
    mismatch=1
    return
  fi
  case $rule in
    hits) (($2 == 0 ? $4 == 0 : $2 >= $4 && $4 > 0)) && same=1 ;;
    file) (($2 == ($4 > 0))) && same=1 ;;
  esac
  if ((same)); then
    checked=$(awk -v a="$1" -v b="$3" 'BEGIN { printf "%.2f", a / b }')
  else
    checked="found $2 / $4"
    mismatch=1
  fi
}
