#!/usr/bin/env bash
# Every speed measure of Kelvaro in one run, each against its baseline measured
# in the same run, and one closing table of medians, ratios and goals with the
# load average at the start and the end (the machine may be shared: read the
# ratios, not the absolute times). Each measure's own report is kept in the
# output folder.
#   patterns    every pattern at 3840x2160 against a plain QPainter fill (bench_patterns_qt)
#   motion      the motion test in the full-screen window at 4K against a plain
#               full-window fill at 60 frames a second, quiet and beside a busy
#               loop on every core (bench/pattern_window.sh)
#   idle        the main window idle: CPU of Kelvaro and of the X server (bench/idle.sh)
#   delayed     how late the 2.0 s delayed work runs, against a deadline rounded
#               up from two clock reads (bench_delayed_work_x11)
#   card        kelvaro-card 4K SMPTE bars to PNG against ffmpeg (bench/card.sh)
# Usage: bench/table.sh [build dir] [output folder]
# Build with -DKELVARO_BENCH=ON and -DCMAKE_BUILD_TYPE=Release or RelWithDebInfo;
# scripts/setup bench installs ffmpeg, xdotool and the rest.
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
out=${2:-$(mktemp -d)}
mkdir -p "$out"
load() { cut -d' ' -f1-3 /proc/loadavg; }
load_start=$(load)
echo "reports in $out; load at the start: $load_start"

echo "patterns..."
QT_QPA_PLATFORM=offscreen "$build/bench/bench_patterns_qt" --benchmark_filter='3840x2160/' \
  >"$out/patterns.txt" 2>&1
echo "motion..."
RUNS=${MOTION_RUNS:-3} SECONDS_EACH=${MOTION_SECONDS:-10} bench/pattern_window.sh "$build" \
  >"$out/motion.txt" 2>&1
echo "idle..."
RUNS=${IDLE_RUNS:-3} SECONDS_EACH=${IDLE_SECONDS:-20} bench/idle.sh "$build/src/kelvaro" \
  >"$out/idle.txt" 2>&1
echo "delayed work..."
QT_QPA_PLATFORM=offscreen "$build/bench/bench_delayed_work_x11" >"$out/delayed.txt" 2>&1
echo "card..."
bench/card.sh "$build/tools/kelvaro-card/kelvaro-card" >"$out/card.txt" 2>&1
load_end=$(load)

# The pattern table's rows: name, then milliseconds and ratio at 3840x2160 last.
pattern_row() { awk -v n="$1" 'index($0, n " ") == 1 && NF >= 3 { print $(NF - 1), $NF; exit }' "$out/patterns.txt"; }
read -r fill_ms _ < <(pattern_row "fill (QPainter)")
slowest=$(awk '/^(solid|smpte|smpte70|grid|grayscale|vfx|colorGradient|checkerboard|pluge|safeArea|circleHatch|focusStar|motionBlur|pixelGrid|linePairs|isoResolution) / {
  if ($NF + 0 > worst) { worst = $NF + 0; line = $1 " " $(NF - 1) " " $NF } } END { print line }' "$out/patterns.txt")
read -r slow_name slow_ms slow_ratio <<<"$slowest"
read -r star_ms star_ratio < <(pattern_row "focusStar")
read -r first_ms first_ratio < <(pattern_row "isoResolution, first")

# bench/pattern_window.sh: "LABEL: median CPU C %, X server X %, F fps, ..."
motion() { awk -v l="$1:" -v f="$2" '$1 == l { gsub(/,/, ""); print $f; exit }' "$out/motion.txt"; }
# bench/idle.sh: "after: median Kelvaro CPU C %, X server CPU X %, W wake-ups/s ..."
# and the same lines for "floor:" and "qt-floor:", programs that do nothing but wake ten times a
# second, plain and as a Qt application.
idle() { awk -v l="${2:-after}:" -v f="$1" '$1 == l { gsub(/,/, ""); print $f; exit }' "$out/idle.txt"; }
# bench_delayed_work_x11: the median repetition's late_us counter, in microseconds.
late_us() {
  awk -v n="$1" 'index($1, n "/") == 1 && $1 ~ /_median$/ {
    for (i = 2; i <= NF; ++i) if ($i ~ /^late_us=/) {
      v = substr($i, 9); m = 1
      if (v ~ /k$/) m = 1e3; else if (v ~ /m$/) m = 1e-3; else if (v ~ /u$/) m = 1e-6
      printf "%.1f\n", (v + 0) * m; exit } }' "$out/delayed.txt"
}
card() { awk -v k="$1" 'index($0, k) == 1 { print; exit }' "$out/card.txt"; }

k_cpu=$(motion kelvaro 4) f_cpu=$(motion fill 4) k_fps=$(motion kelvaro 10) f_fps=$(motion fill 10)
kb_cpu=$(motion kelvaro-busy 4) fb_cpu=$(motion fill-busy 4)
kb_fps=$(motion kelvaro-busy 10) fb_fps=$(motion fill-busy 10)
k_touch=$(motion kelvaro 12)
i_cpu=$(idle 5) i_x=$(idle 10) i_wake=$(idle 12) i_floor=$(idle 5 floor) i_qt=$(idle 5 qt-floor)
d_new=$(late_us runLoopAsyncAfter) d_old=$(late_us twoClockReadsRoundedUp)
c_time=$(card "card:" | awk '{ print $2 + 0 }') c_size=$(card "card:" | awk '{ print $8 + 0 }')
c_ms=$(card 'kelvaro-card "' | awk '{ for (i = 1; i <= NF; ++i) if ($i == "median") print $(i + 1) }')
f_ms=$(card "ffmpeg smptebars" | awk '{ for (i = 1; i <= NF; ++i) if ($i == "median") print $(i + 1) }')

verdict() { awk "BEGIN { print ($1) ? \"met\" : \"NOT met\" }"; }
row() { printf '%-34s | %-34s | %-34s | %-22s | %s\n' "$@"; }
echo
row "measure" "Kelvaro (median)" "baseline (median), ratio" "goal" "status"
row "slowest pattern at 4K ($slow_name)" "$slow_ms ms" "QPainter fill $fill_ms ms, ${slow_ratio}x" "<= 3x" \
  "$(verdict "$slow_ratio <= 3")"
row "Focus Star at 4K" "$star_ms ms" "QPainter fill $fill_ms ms, ${star_ratio}x" "<= 3x" \
  "$(verdict "$star_ratio <= 3")"
row "ISO chart at 4K, first drawing" "$first_ms ms" "QPainter fill $fill_ms ms, ${first_ratio}x" "-" "-"
row "motion test, 4K window, quiet" "$k_cpu % of a core, $k_fps fps" \
  "fill $f_cpu %, $f_fps fps, $(awk -v k="$k_cpu" -v f="$f_cpu" 'BEGIN { printf "%.2f", k / f }')x" \
  "< 10 %, 60 fps" "$(verdict "$k_cpu < 10 && $k_fps >= 59")"
row "motion test, 4K window, busy" "$kb_cpu % of a core, $kb_fps fps" \
  "fill $fb_cpu %, $fb_fps fps, $(awk -v k="$kb_cpu" -v f="$fb_cpu" 'BEGIN { printf "%.2f", k / f }')x" \
  "< 10 %, 60 fps" "$(verdict "$kb_cpu < 10 && $kb_fps >= 59")"
row "motion frame's share of the window" "$k_touch %" "fill 100 %" "squares only" "-"
row "idle CPU, main window" "$i_cpu % (X server $i_x %), $i_wake/s" \
  "10 wakes/s $i_floor %, in Qt $i_qt %, $(awk -v k="$i_cpu" -v f="$i_qt" 'BEGIN { printf "%.2f", k / f }')x" "< 0.05 %" \
  "$(verdict "$i_cpu < 0.05")"
row "delayed work past 2.0 s" "$d_new us" "two clock reads: $d_old us" "< 1000 us" \
  "$(verdict "$d_new < 1000")"
row "kelvaro-card 4K SMPTE to PNG" "$c_ms ms" "ffmpeg $f_ms ms, ${c_time}x, size ${c_size}x" \
  "<= 0.5x time, <= 2x size" "$(verdict "$c_time <= 0.5 && $c_size <= 2")"
echo "load average (1, 5, 15 min): $load_start at the start, $load_end at the end; $(nproc) cores"
