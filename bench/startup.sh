#!/usr/bin/env bash
# Start-up time of Kelvaro to its main window on screen, and the idle CPU of the
# running application over 60 s (its idle check ticks ten times a second).
# Runs on its own virtual display with a fresh config folder; prints every run
# and the medians.
# Usage: bench/startup.sh [kelvaro binary]   env: STARTS (default 9), IDLE_RUNS (3), IDLE_SECONDS (60)
set -euo pipefail
cd "$(dirname "$0")/.."
kelvaro=$(realpath "${1:-build/src/kelvaro}")
starts=${STARTS:-9}
idle_runs=${IDLE_RUNS:-3}
idle_seconds=${IDLE_SECONDS:-60}

if [ -z "${KELVARO_BENCH_DISPLAY:-}" ]; then
  exec env KELVARO_BENCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" "$0" "$kelvaro"
fi

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT

median() { sort -n | awk '{ v[NR] = $1 } END { if (NR % 2) print v[(NR + 1) / 2]; else print (v[NR / 2] + v[NR / 2 + 1]) / 2 }'; }

start_app() {
  rm -rf "$work/config"
  XDG_CONFIG_HOME=$work/config "$kelvaro" 2>/dev/null &
  pid=$!
}
stop_app() {
  kill "$pid" 2>/dev/null || true
  wait "$pid" 2>/dev/null || true
  pid=
}

: > "$work/starts"
for i in $(seq "$starts"); do
  t0=$(date +%s%N)
  start_app
  until xdotool search --onlyvisible --name '^Kelvaro$' >/dev/null 2>&1; do sleep 0.005; done
  t1=$(date +%s%N)
  ms=$(( (t1 - t0) / 1000000 ))
  echo "start $i: ${ms} ms to the main window on screen"
  echo "$ms" >> "$work/starts"
  stop_app
done
echo "median start-up: $(median < "$work/starts") ms over $starts starts"

hz=$(getconf CLK_TCK)
: > "$work/idle"
for i in $(seq "$idle_runs"); do
  start_app
  until xdotool search --onlyvisible --name '^Kelvaro$' >/dev/null 2>&1; do sleep 0.05; done
  sleep 2
  before=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  sleep "$idle_seconds"
  after=$(awk '{ print $14 + $15 }' "/proc/$pid/stat")
  pct=$(awk -v d=$((after - before)) -v hz="$hz" -v s="$idle_seconds" 'BEGIN { printf "%.2f", 100 * d / hz / s }')
  echo "idle $i: ${pct} % of one core over ${idle_seconds} s"
  echo "$pct" >> "$work/idle"
  stop_app
done
echo "median idle CPU: $(median < "$work/idle") % of one core over $idle_runs runs of ${idle_seconds} s"
