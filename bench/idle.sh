#!/usr/bin/env bash
# Kelvaro idle with its main window open (the idle check ticking ten times a
# second, nothing moving): CPU of Kelvaro and of the X server, in % of one core,
# and Kelvaro's wake-ups a second (context switches of all its threads). With a
# second binary, the two run in turns on the same display and both are reported.
# Each run also measures two floors: bench_ten_hertz, a program that only wakes
# ten times a second, which no 0.1-second timer can undercut, and
# bench_ten_hertz_qt, a Qt application on the same X server doing nothing but a
# 0.1-second timer.
# Prints every run and the medians.
# The measure starts once the 20-second warm-up of the colour correction has
# counted down (its label changes every second).
# Usage: bench/idle.sh [kelvaro binary] [baseline binary]
#   env: RUNS (default 5), SECONDS_EACH (30), SETTLE (seconds after the window shows, 23),
#        BENCH_DIR (where the floor programs are, default the bench folder of the kelvaro
#        binary's build)
set -euo pipefail
cd "$(dirname "$0")/.."
kelvaro=$(realpath "${1:-build/src/kelvaro}")
baseline=${2:+$(realpath "$2")}
bench_dir=${BENCH_DIR:-$(dirname "$kelvaro")/../bench}
runs=${RUNS:-5}
seconds=${SECONDS_EACH:-30}
settle=${SETTLE:-23}

if [ -z "${KELVARO_BENCH_DISPLAY:-}" ]; then
  exec env KELVARO_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    "$0" "$kelvaro" ${baseline:+"$baseline"}
fi

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }
# This display's own X server: other X servers may come and go meanwhile.
xserver=$(pgrep -xf "Xvfb ${DISPLAY%.*} .*" | head -1)

# CPU time in nanoseconds, all threads: finer than the clock ticks of /proc/PID/stat.
# Printed with %.0f: mawk's %d stops at 2^31 ns, about two seconds.
cpu_ns() { cat /proc/"$1"/task/*/schedstat 2>/dev/null | awk '{ n += $1 } END { printf "%.0f\n", n }'; }
switches() {
  cat /proc/"$1"/task/*/status 2>/dev/null |
    awk '/^(voluntary|nonvoluntary)_ctxt_switches/ { n += $2 } END { print n }'
}

measure() { # label binary
  rm -rf "$work/config"
  XDG_CONFIG_HOME=$work/config XDG_RUNTIME_DIR=$work/runtime "$2" 2>/dev/null &
  pid=$!
  if [ "$1" != before ] && [ "$1" != after ]; then
    sleep 1
  else
    until xdotool search --onlyvisible --name '^Kelvaro$' >/dev/null 2>&1; do sleep 0.05; done
    sleep "$settle"
  fi
  local c0 x0 s0 c1 x1 s1
  c0=$(cpu_ns "$pid") x0=$(cpu_ns "$xserver") s0=$(switches "$pid")
  sleep "$seconds"
  c1=$(cpu_ns "$pid") x1=$(cpu_ns "$xserver") s1=$(switches "$pid")
  kill "$pid" && wait "$pid" 2>/dev/null || true
  pid=
  awk -v c=$((c1 - c0)) -v x=$((x1 - x0)) -v s=$((s1 - s0)) -v t="$seconds" \
    -v label="$1" 'BEGIN { printf "%s %.3f %.3f %.1f\n", label, c / 1e7 / t, x / 1e7 / t, s / t }'
}

mkdir -m 700 -p "$work/runtime"
: >"$work/results"
for i in $(seq "$runs"); do
  measure after "$kelvaro" | tee -a "$work/results"
  [ -n "$baseline" ] && measure before "$baseline" | tee -a "$work/results"
  [ -x "$bench_dir/bench_ten_hertz" ] && measure floor "$bench_dir/bench_ten_hertz" | tee -a "$work/results"
  [ -x "$bench_dir/bench_ten_hertz_qt" ] && measure qt-floor "$bench_dir/bench_ten_hertz_qt" | tee -a "$work/results"
done
echo "load: $(uptime)"
for label in before after floor qt-floor; do
  grep -q "^$label " "$work/results" || continue
  case $label in floor) who=bench_ten_hertz ;; qt-floor) who=bench_ten_hertz_qt ;; *) who=Kelvaro ;; esac
  printf '%s: median %s CPU %s %%, X server CPU %s %%, %s wake-ups/s (%s runs of %s s)\n' \
    "$label" "$who" "$(awk -v l=$label '$1 == l { print $2 }' "$work/results" | median)" \
    "$(awk -v l=$label '$1 == l { print $3 }' "$work/results" | median)" \
    "$(awk -v l=$label '$1 == l { print $4 }' "$work/results" | median)" "$runs" "$seconds"
done
