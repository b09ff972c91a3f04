#!/usr/bin/env bash
# Starts the real kelvaro binary on a virtual X display and opens and closes
# the chroma key tool again and again, as a person on set does all day: the
# process's X windows and its resident memory must stay flat, and nothing it
# writes on standard error may carry its name twice.
#
# Usage: relaunch.sh <kelvaro binary> <close-window helper>
set -uo pipefail

kelvaro=${1:?kelvaro binary}
close_window=${2:?close-window helper}

if [ -z "${KELVARO_RELAUNCH_DISPLAY:-}" ]; then
  exec env KELVARO_RELAUNCH_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    "$0" "$@"
fi

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"

geometry_of() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  win_x=$X win_y=$Y win_h=$HEIGHT
}
# click_in X Y: a click at (X, Y) of the content view last measured, origin bottom-left.
click_in() { xdotool mousemove "$((win_x + $1))" "$((win_y + win_h - $2))" click 1; }

panel_shown() { xdotool search --onlyvisible --name '^Chroma Key Controls' | grep -q .; }
panel_gone() { ! panel_shown; }

# Every X window the process made, shown or not.
windows_of() { xdotool search --pid "$pid" 2>/dev/null | wc -l; }
rss_kb() { awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status"; }

# One Launch and one Exit: "Launch Chroma Key Tool" (20, 65, 200, 25) of the
# main window, "Exit" (20, 310, 80, 25) of the control panel.
relaunch() {
  geometry_of "$main"
  click_in 120 77
  wait_for panel_shown || { fail "no control panel after launch $1"; return 1; }
  geometry_of "$(xdotool search --onlyvisible --name '^Chroma Key Controls' | head -1)"
  click_in 60 322
  wait_for panel_gone || { fail "control panel still shown after exit $1"; return 1; }
}

# Freed memory goes back at once in the sanitizer build, as in the normal one.
ASAN_OPTIONS=${ASAN_OPTIONS:+$ASAN_OPTIONS:quarantine_size_mb=0} "$kelvaro" 2>"$work/stderr" &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
[ -n "$main" ] || { echo "FAIL: no main window" >&2; exit 1; }

# Two rounds first, so that what is made once per process (fonts, caches, the
# first tool's windows) is already there.
relaunch 1 && relaunch 2 || exit 1
windows_before=$(windows_of)
rss_before=$(rss_kb)
for round in $(seq 3 17); do
  relaunch "$round" || break
done
windows_after=$(windows_of)
rss_after=$(rss_kb)

[ "$windows_after" -le "$windows_before" ] \
  && pass "fifteen relaunches leave $windows_after X windows (were $windows_before)" \
  || fail "X windows grew from $windows_before to $windows_after over fifteen relaunches"
# One leaked full-screen backing store alone is 8 MB at 1920 x 1080, so a leak
# grows well over 100 MB here. The sanitizer build keeps freed memory in its
# allocator's caches for a while, and is allowed more.
growth=$(((rss_after - rss_before) / 1024))
allowed=6
[ -n "${ASAN_OPTIONS:-}" ] && allowed=40
[ "$growth" -le "$allowed" ] && pass "resident memory grew $growth MB over fifteen relaunches" \
  || fail "resident memory grew $growth MB over fifteen relaunches ($rss_before kB to $rss_after kB)"

# Closes the main window and waits for the process to end; ends it otherwise.
close_and_wait() {
  "$close_window" "$main"
  wait_for bash -c "! kill -0 $pid" || { fail "still running after its window was closed"; kill -9 "$pid"; }
  wait "$pid" 2>/dev/null
  pid=
}

close_and_wait

# Bad stored preferences make Kelvaro say so on stderr, once, under its own name.
echo '{"lastChromaPattern": ' >"$XDG_CONFIG_HOME/kelvaro/preferences.json"
"$kelvaro" 2>"$work/stderr-corrupt" &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
close_and_wait
grep -q '^kelvaro: ' "$work/stderr-corrupt" && pass "the unreadable preference file is reported" \
  || fail "no line on stderr about the unreadable preference file"
if grep -h 'kelvaro: kelvaro:' "$work/stderr" "$work/stderr-corrupt"; then
  fail "a line on stderr carries the program's name twice"
else
  pass "no line on stderr carries the program's name twice"
fi

finish
