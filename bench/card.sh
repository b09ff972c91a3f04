#!/usr/bin/env bash
# kelvaro-card writing 4K SMPTE bars to PNG, the whole process from start to
# exit, against ffmpeg writing its own SMPTE bars of the same size to PNG, the
# two run in turns. Prints every run, then the medians, the ratio of the times
# and of the file sizes, and the load average.
# The goal: at most half of ffmpeg's time, a file at most twice the size of ffmpeg's.
# Usage: bench/card.sh [kelvaro-card binary]
#   env: RUNS (default 9), SIZE (3840x2160), PATTERN ("SMPTE 100% Bars")
set -euo pipefail
cd "$(dirname "$0")/.."
card=$(realpath "${1:-build/tools/kelvaro-card/kelvaro-card}")
runs=${RUNS:-9}
size=${SIZE:-3840x2160}
pattern=${PATTERN:-SMPTE 100% Bars}
command -v ffmpeg >/dev/null || { echo "bench/card.sh: ffmpeg is missing (scripts/setup bench)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

# timed LABEL COMMAND...: the command's wall time in ms, appended to $work/LABEL.
timed() {
  local label=$1 t0 t1
  shift
  t0=$(date +%s%N)
  "$@" >/dev/null 2>"$work/stderr" || { echo "$label failed: $(head -1 "$work/stderr")" >&2; exit 1; }
  t1=$(date +%s%N)
  awk -v d=$((t1 - t0)) 'BEGIN { printf "%.1f\n", d / 1e6 }' | tee -a "$work/$label" |
    sed "s/^/$label: /; s/\$/ ms/"
}

for i in $(seq "$runs"); do
  timed kelvaro-card "$card" --pattern "$pattern" --size "$size" --output "$work/card.png"
  timed ffmpeg ffmpeg -v error -nostdin -f lavfi -i "smptebars=s=$size" -frames:v 1 -y "$work/ffmpeg.png"
done

card_ms=$(median <"$work/kelvaro-card")
ffmpeg_ms=$(median <"$work/ffmpeg")
card_bytes=$(stat -c %s "$work/card.png")
ffmpeg_bytes=$(stat -c %s "$work/ffmpeg.png")
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
printf 'kelvaro-card "%s" %s to PNG: median %s ms, %s bytes\n' "$pattern" "$size" "$card_ms" "$card_bytes"
printf 'ffmpeg smptebars %s to PNG: median %s ms, %s bytes\n' "$size" "$ffmpeg_ms" "$ffmpeg_bytes"
awk -v c="$card_ms" -v f="$ffmpeg_ms" -v cb="$card_bytes" -v fb="$ffmpeg_bytes" -v n="$runs" \
  'BEGIN { printf "card: %.2fx ffmpeg'"'"'s time (goal <= 0.5), %.2fx its file size (goal <= 2), %d runs each\n", c / f, cb / fb, n }'
