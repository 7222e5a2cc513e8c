#!/usr/bin/env bash
# Compares two folders of route screenshots (ui/shots) picture by picture and prints, for each,
# the share of pixels that differ by more than a small fuzz; writes a diff picture for each that
# differs into the third folder. Needs ImageMagick's `compare`.
#   tools/shots/compare.sh BEFORE_DIR AFTER_DIR [DIFF_DIR]
set -euo pipefail
before=$1 after=$2 diffs=${3:-$2-diff}
mkdir -p "$diffs"
printf '%-34s %10s\n' picture 'differs'
for a in "$before"/*.png; do
  name=$(basename "$a")
  b=$after/$name
  if [[ ! -f $b ]]; then printf '%-34s %10s\n' "$name" missing; continue; fi
  px=$(compare -metric AE -fuzz 6% "$a" "$b" "$diffs/$name" 2>&1 >/dev/null || true)
  total=$(identify -format '%[fx:w*h]' "$a")
  share=$(awk -v p="${px%% *}" -v t="$total" 'BEGIN { if (p ~ /^[0-9.e+]+$/) printf "%.3f%%", 100 * p / t; else print "size" }')
  [[ $share == 0.000% ]] && rm -f "$diffs/$name"
  printf '%-34s %10s\n' "$name" "$share"
done
