#!/usr/bin/env bash
# The motion test in Kelvaro's real full-screen pattern window at 4K, against a
# plain window that fills all of itself with QPainter 60 times a second, the two
# run in turns on the same virtual display, each once on a quiet machine and once
# beside a busy loop on every core. For each: the CPU of the program (all its
# threads) and of the X server in % of one core, the frames a second the X server
# received (XDamage), and the mean share of the window a frame touched.
# Prints every run, then the medians, Kelvaro's CPU as a ratio of the plain
# fill's, and the load average.
# The goal: Kelvaro under 10 % of a core, 60 frames a second held while busy.
# Usage: bench/pattern_window.sh [build dir]
#   env: RUNS (default 3), SECONDS_EACH (10), SIZE (3840x2160)
set -euo pipefail
cd "$(dirname "$0")/.."
build=$(realpath "${1:-build}")
runs=${RUNS:-3}
seconds=${SECONDS_EACH:-10}
size=${SIZE:-3840x2160}
kelvaro=$build/src/kelvaro
counter=$build/bench/bench_pattern_window_x11
for binary in "$kelvaro" "$counter"; do
  [ -x "$binary" ] || { echo "bench/pattern_window.sh: $binary is missing; build it first" >&2; exit 1; }
done

if [ -z "${KELVARO_BENCH_DISPLAY:-}" ]; then
  exec env KELVARO_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 ${size}x24 -noreset" "$0" "$build"
fi

work=$(mktemp -d)
pid=
hogs=()
stop_hogs() {
  local h
  for h in "${hogs[@]}"; do kill "$h" 2>/dev/null || true; done
  for h in "${hogs[@]}"; do wait "$h" 2>/dev/null || true; done
  hogs=()
}
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; stop_hogs; rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# This display's own X server: other X servers may come and go meanwhile.
xserver=$(pgrep -xf "Xvfb ${DISPLAY%.*} .*" | head -1)
screen_w=${size%x*}
screen_h=${size#*x}

# CPU time in nanoseconds, all threads: finer than the clock ticks of /proc/PID/stat.
# Printed with %.0f: mawk's %d stops at 2^31 ns, about two seconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }

wait_for() {
  local i
  for i in $(seq 300); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# The visible window of $pid that covers the whole screen.
full_screen_window() {
  local w
  for w in $(xdotool search --onlyvisible --pid "$pid" 2>/dev/null); do
    eval "$(xdotool getwindowgeometry --shell "$w")"
    if [ "$WIDTH" = "$screen_w" ] && [ "$HEIGHT" = "$screen_h" ]; then
      echo "$w"
      return 0
    fi
  done
  return 1
}

start_kelvaro() {
  rm -rf "$work/config" "$work/runtime"
  mkdir -p "$work/config/kelvaro"
  mkdir -m 700 "$work/runtime"
  echo '{"NeverHide": true, "lastChromaPattern": "Motion Blur Test", "lastChromaBrightness": 100.0,
         "lastChromaCrosshair": false}' >"$work/config/kelvaro/preferences.json"
  XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime "$kelvaro" 2>/dev/null &
  pid=$!
  local main
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # "Launch Chroma Key Tool" (20, 65, 200, 25) in the 450-point-high content.
  xdotool mousemove $((X + 120)) $((Y + 450 - 77)) click 1
  wait_for xdotool search --onlyvisible --name '^Chroma Key Controls'
  # The control panel out of the way: only the pattern shows.
  xdotool key Escape
  wait_for bash -c "! xdotool search --onlyvisible --name '^Chroma Key Controls'"
}

start_fill() {
  "$counter" fill 2>/dev/null &
  pid=$!
}

# measure LABEL START: one run; a line "LABEL cpu x-server fps touched".
measure() {
  local label=$1 window c0 x0 c1 x1 frames
  "$2"
  wait_for full_screen_window || { echo "$label: no full-screen window" >&2; exit 1; }
  window=$(full_screen_window)
  sleep 1 # the first full frame and the window's settling are not measured
  c0=$(cpu_ns "$pid") x0=$(cpu_ns "$xserver")
  frames=$("$counter" count "$window" "$seconds")
  c1=$(cpu_ns "$pid") x1=$(cpu_ns "$xserver")
  kill "$pid" && wait "$pid" 2>/dev/null || true
  pid=
  # frames N fps F touched P
  set -- $frames
  awk -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v t="$seconds" -v fps="$4" -v touched="$6" \
    -v label="$label" 'BEGIN { printf "%s %.2f %.2f %.1f %.2f\n", label, c / 1e7 / t, x / 1e7 / t, fps, touched }'
}

busy() {
  local i
  for i in $(seq "$(nproc)"); do
    sh -c 'while :; do :; done' &
    hogs+=($!)
  done
}

: >"$work/results"
echo "label: CPU % of a core, X server CPU %, frames/s, % of the window a frame touched"
for i in $(seq "$runs"); do
  measure kelvaro start_kelvaro | tee -a "$work/results"
  measure fill start_fill | tee -a "$work/results"
  busy
  measure kelvaro-busy start_kelvaro | tee -a "$work/results"
  measure fill-busy start_fill | tee -a "$work/results"
  stop_hogs
done
echo "load: $(cut -d' ' -f1-3 /proc/loadavg)"
column() { awk -v l="$1" -v c="$2" '$1 == l { print $c }' "$work/results" | median; }
for label in kelvaro fill kelvaro-busy fill-busy; do
  printf '%-13s median CPU %6s %%, X server %6s %%, %5s fps, %6s %% of the window a frame (%s runs of %s s at %s)\n' \
    "$label:" "$(column "$label" 2)" "$(column "$label" 3)" "$(column "$label" 4)" \
    "$(column "$label" 5)" "$runs" "$seconds" "$size"
done
for suffix in "" "-busy"; do
  awk -v k="$(column "kelvaro$suffix" 2)" -v f="$(column "fill$suffix" 2)" -v s="${suffix:- quiet}" \
    'BEGIN { printf "motion%s: Kelvaro CPU %.3fx the plain fill'"'"'s (goal under 10 %% of a core)\n", s, k / f }'
done
