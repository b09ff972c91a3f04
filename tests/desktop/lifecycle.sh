#!/usr/bin/env bash
# How the real kelvaro binary ends and how it starts a second time, on a
# virtual X display: SIGTERM, SIGINT and SIGHUP give the display its own colour
# back and exit with status 0, like closing the main window; after SIGKILL the
# guardian does it; a second start brings the running copy's window to the
# front and leaves. Each case has a
# fresh config and runtime folder; the display's ramps are read and set with
# the gamma probe, as another gamma tool would.
#
# Usage: lifecycle.sh <kelvaro binary> <gamma probe> <close-window helper>
set -uo pipefail

kelvaro=${1:?kelvaro binary}
probe=${2:?gamma probe}
close_window=${3:?close-window helper}

if [ -z "${KELVARO_LIFECYCLE_DISPLAY:-}" ]; then
  exec env KELVARO_LIFECYCLE_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    "$0" "$@"
fi

work=$(mktemp -d)
started=()
# Whatever a case left running goes before the next one, so that a fault in
# one case is not counted again in the others.
end_processes() {
  local pid
  for pid in "${started[@]}"; do
    kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  done
  started=()
}
trap 'end_processes 2>/dev/null; rm -rf "$work"' EXIT
failures=0

fail() { echo "FAIL: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok: $*"; }

now_ms() { local t=${EPOCHREALTIME/./}; echo $((t / 1000)); }

# wait_for SECONDS COMMAND...: until the command succeeds, at most that long.
wait_for() {
  local deadline=$(($(now_ms) + $1 * 1000))
  shift
  until "$@" >/dev/null 2>&1; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.05
  done
}

# A fresh config and runtime folder, private as a login's are.
new_case() {
  end_processes
  echo "--- $*"
  XDG_CONFIG_HOME=$(mktemp -d "$work/config.XXXXXX")
  XDG_RUNTIME_DIR=$(mktemp -d "$work/runtime.XXXXXX")
  chmod 700 "$XDG_CONFIG_HOME" "$XDG_RUNTIME_DIR"
  export XDG_CONFIG_HOME XDG_RUNTIME_DIR
  prefs=$XDG_CONFIG_HOME/kelvaro/preferences.json
}

# start NAME: kelvaro in the background, its stderr in $work/NAME.err, its pid in $pid.
start() {
  "$kelvaro" 2>"$work/$1.err" &
  pid=$!
  started+=("$pid")
}

# The visible windows titled "Kelvaro": the main window, and a modal alert's.
kelvaro_windows() { xdotool search --onlyvisible --name '^Kelvaro$' 2>/dev/null; }
window_count() { kelvaro_windows | wc -l; }
count_is() { [ "$(window_count)" = "$1" ]; }
# main_window PID: that process's main window, once it shows.
main_window() { xdotool search --onlyvisible --pid "$1" --name '^Kelvaro$' 2>/dev/null | head -1; }
has_window() { [ -n "$(main_window "$1")" ]; }

alive() { kill -0 "$1" 2>/dev/null; }
gone() { ! alive "$1"; }
# wait_exit PID SECONDS: the process's exit status in $status, or "running"
# if it has not ended by then. Not in a subshell: only this shell can wait.
wait_exit() {
  if wait_for "$2" gone "$1"; then
    wait "$1"
    status=$?
  else
    status=running
  fi
}

ramps() { "$probe" get; }
ramps_are() { [ "$(ramps)" = "$1" ]; }
ramps_differ() { [ "$(ramps)" != "$1" ]; }

# Whether a file parses as JSON, with whichever reader this machine has.
valid_json() {
  if command -v jq >/dev/null; then
    jq empty "$1"
  elif command -v python3 >/dev/null; then
    python3 -m json.tool "$1"
  else
    echo "no jq or python3 to read JSON with" >&2
    return 1
  fi
}

# Stacking order: xwininfo lists the root's children top first.
above() {
  local first
  first=$(xwininfo -root -children | grep -oE "^ +0x[0-9a-f]+" | tr -d ' ' |
    grep -m1 -xE "$(printf '0x%x' "$1")|$(printf '0x%x' "$2")")
  [ "$first" = "$(printf '0x%x' "$1")" ]
}

geometry_of() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  win_x=$X win_y=$Y
}
# click_in X Y H: a click at (X, Y) of a content view H points high, origin bottom-left.
click_in() { xdotool mousemove "$((win_x + $1))" "$((win_y + $3 - $2))" click 1; }

# ---------------------------------------------------------------------------
# A signal ends Kelvaro as closing its window does, with a modal alert open too.
# Each row: signal, whether the save-preset alert is open, the foreign tint the
# display holds before the start.
while read -r signal alert tint; do
  label=SIG$signal
  [ "$alert" = alert ] && label="$label during the save-preset alert"
  new_case "$label"
  # shellcheck disable=SC2086
  "$probe" set $tint
  own=$(ramps)
  start "$signal-$alert"
  wait_for 20 has_window "$pid" || fail "$label: no main window"
  main=$(main_window "$pid")
  wait_for 20 ramps_differ "$own" || fail "$label: display not tinted after the start"
  if [ "$alert" = alert ]; then
    geometry_of "$main"
    # "+" (250, 302, 25, 25) next to the presets.
    click_in 262 314 450
    wait_for 20 count_is 2 || fail "$label: the save-preset alert did not open"
  fi
  sent=$(now_ms)
  kill -"$signal" "$pid"
  if wait_for 2 ramps_are "$own"; then
    pass "$label: display's own ramps back after $(($(now_ms) - sent)) ms"
  else
    fail "$label: display still tinted 2 s after the signal ($(ramps), own $own)"
  fi
  wait_exit "$pid" 20
  [ "$status" = 0 ] && pass "$label: exit status 0" || fail "$label: exit status $status"
  valid_json "$prefs" >/dev/null && pass "$label: preference file is valid JSON" \
    || fail "$label: preference file: $(cat "$prefs" 2>&1)"
done <<'ROWS'
TERM none 0.9 0.8 0.7
INT none 0.7 0.9 0.8
HUP none 0.8 0.7 0.9
TERM alert 0.6 0.8 1
ROWS

# A second signal while the first is being handled is absorbed.
new_case "two SIGTERMs at once"
"$probe" set 1 0.9 0.8
own=$(ramps)
start double-term
wait_for 20 has_window "$pid" || fail "double SIGTERM: no main window"
wait_for 20 ramps_differ "$own" || fail "double SIGTERM: display not tinted after the start"
kill -TERM "$pid"
kill -TERM "$pid"
wait_exit "$pid" 20
[ "$status" = 0 ] && pass "double SIGTERM: exit status 0" || fail "double SIGTERM: exit status $status"
ramps_are "$own" && pass "double SIGTERM: display's own ramps back" \
  || fail "double SIGTERM: display still tinted"

# ---------------------------------------------------------------------------
# A second start while one runs: it raises the first one's window and leaves
# the display and the preference file alone.
new_case "second start"
"$probe" set 0.9 0.9 0.8
own=$(ramps)
start first
first=$pid
wait_for 20 has_window "$first" || fail "second start: no main window"
main=$(main_window "$first")
wait_for 20 ramps_differ "$own" || fail "second start: display not tinted after the start"
wait_for 20 test -s "$prefs" || fail "second start: no preference file"
# Another program's window over Kelvaro's.
xmessage -geometry 1920x1080+0+0 "in front of Kelvaro" 2>/dev/null &
other=$!
started+=("$other")
find_cover() {
  cover=$(xdotool search --onlyvisible --name '^xmessage$' 2>/dev/null | head -1)
  [ -n "$cover" ]
}
wait_for 20 find_cover || fail "second start: no covering window"
above "$cover" "$main" || fail "second start: the covering window is not in front to begin with"
tinted=$(ramps)
stored=$(cksum <"$prefs")
start second
second=$pid
wait_exit "$second" 5
[ "$status" = 0 ] && pass "second start exits with status 0 within 5 s" \
  || fail "second start: status $status after 5 s"
grep -qxF "kelvaro: already running on this display; brought its window to the front" \
  "$work/second.err" && pass "second start says so on stderr" \
  || fail "second start's stderr: $(cat "$work/second.err")"
alive "$first" && pass "first copy still runs" || fail "first copy ended"
count_is 1 && pass "exactly one visible Kelvaro window" || fail "$(window_count) Kelvaro windows"
wait_for 10 above "$main" "$cover" && pass "first copy's window raised above the other window" \
  || fail "first copy's window still behind"
ramps_are "$tinted" && pass "second start left the display's ramps alone" \
  || fail "second start changed the ramps"
[ "$(cksum <"$prefs")" = "$stored" ] && pass "second start left the preference file alone" \
  || fail "preference file changed by the second start"
"$close_window" "$main"
wait_exit "$first" 20
[ "$status" = 0 ] && pass "first copy closes with status 0" || fail "first copy's status $status"
ramps_are "$own" && pass "closing gives the display its own ramps back" \
  || fail "display still tinted after closing"

# Minimising needs a window manager to carry it out; bare Xvfb has none.
new_case "second start un-minimises"
start minimised
first=$pid
wait_for 20 has_window "$first" || fail "un-minimise: no main window"
main=$(main_window "$first")
xdotool windowminimize "$main"
unmapped() { xwininfo -id "$1" | grep -q IsUnMapped; }
if wait_for 3 unmapped "$main"; then
  start raiser
  wait_exit "$pid" 5
  [ "$status" = 0 ] || fail "un-minimise: second start's status $status"
  wait_for 10 has_window "$first" && pass "second start un-minimises the first copy's window" \
    || fail "first copy's window still minimised"
else
  echo "skip: un-minimise: no window manager on this display carries out a minimise"
fi
kill -TERM "$first"
wait_exit "$first" 20
[ "$status" = 0 ] || fail "un-minimise: first copy's status $status"

# Two starts at the same moment: exactly one keeps running, whoever wins.
either_gone() { gone "$1" || gone "$2"; }
for round in 1 2 3; do
  new_case "two starts at once, round $round"
  start "both-a-$round"
  a=$pid
  start "both-b-$round"
  b=$pid
  if wait_for 10 either_gone "$a" "$b"; then
    if alive "$a"; then keeper=$a leaver=$b; else keeper=$b leaver=$a; fi
    wait_exit "$leaver" 5
    [ "$status" = 0 ] || fail "round $round: the start that left has status $status"
    wait_for 20 has_window "$keeper" || fail "round $round: the copy that stayed shows no window"
    alive "$keeper" && count_is 1 && pass "round $round: one copy runs, one window" \
      || fail "round $round: $(window_count) windows, keeper alive: $(alive "$keeper" && echo yes)"
    kill -TERM "$keeper"
    wait_exit "$keeper" 20
    [ "$status" = 0 ] || fail "round $round: the copy that stayed ends with status $status"
  else
    fail "round $round: both starts still run after 10 s ($(window_count) windows)"
    kill -TERM "$a" "$b"
    wait_exit "$a" 20
    wait_exit "$b" 20
  fi
done

# ---------------------------------------------------------------------------
# SIGKILL: Kelvaro cannot do anything, its guardian gives the colour back.
guardian_of() { pgrep -P "$1" -f kelvaro-guardian; }
has_guardian() { [ -n "$(guardian_of "$1")" ]; }
new_guardian() { local g; g=$(guardian_of "$1"); [ -n "$g" ] && [ "$g" != "$2" ]; }

new_case "SIGKILL"
"$probe" set 0.95 0.85 0.75
own=$(ramps)
start killed
wait_for 20 has_window "$pid" || fail "SIGKILL: no main window"
wait_for 20 ramps_differ "$own" || fail "SIGKILL: display not tinted after the start"
wait_for 10 has_guardian "$pid" || fail "SIGKILL: no guardian runs"
guardian=$(guardian_of "$pid")
sent=$(now_ms)
kill -KILL "$pid"
if wait_for 2 ramps_are "$own"; then
  pass "SIGKILL: display's own ramps back after $(($(now_ms) - sent)) ms"
else
  fail "SIGKILL: display still tinted 2 s after the kill"
fi
wait_for 5 gone "$guardian" && pass "SIGKILL: the guardian ends once done" \
  || fail "SIGKILL: the guardian lingers"
# Started again and closed properly, the display keeps its own colour.
start after-kill
wait_for 20 has_window "$pid" || fail "after SIGKILL: no main window"
wait_for 20 ramps_differ "$own" || fail "after SIGKILL: display not tinted after the start"
"$close_window" "$(main_window "$pid")"
wait_exit "$pid" 20
[ "$status" = 0 ] || fail "after SIGKILL: close status $status"
ramps_are "$own" && pass "SIGKILL, start, close: the display's own ramps" \
  || fail "SIGKILL, start, close: the display keeps a tint"

# A guardian that dies is replaced, and the new one does the work.
new_case "guardian killed, then Kelvaro"
"$probe" set 0.9 1 0.8
own=$(ramps)
start guarded
wait_for 20 has_window "$pid" || fail "new guardian: no main window"
wait_for 20 ramps_differ "$own" || fail "new guardian: display not tinted after the start"
wait_for 10 has_guardian "$pid" || fail "new guardian: no guardian runs"
guardian=$(guardian_of "$pid")
kill -KILL "$guardian"
wait_for 10 new_guardian "$pid" "$guardian" && pass "a dead guardian is replaced" \
  || fail "no new guardian after the first was killed"
alive "$pid" && pass "Kelvaro goes on when its guardian dies" || fail "Kelvaro ended with its guardian"
kill -KILL "$pid"
wait_for 2 ramps_are "$own" && pass "the new guardian gives the colour back" \
  || fail "display still tinted after a kill under the new guardian"

# Both killed: nobody gives the colour back, but the next start knows the
# display's own ramps from the file the killed run left, and a proper close
# puts them back rather than the tint.
new_case "Kelvaro and its guardian killed together"
"$probe" set 0.85 0.95 1
own=$(ramps)
start both-killed
wait_for 20 has_window "$pid" || fail "both killed: no main window"
wait_for 20 ramps_differ "$own" || fail "both killed: display not tinted after the start"
wait_for 10 has_guardian "$pid" || fail "both killed: no guardian runs"
kill -KILL "$(guardian_of "$pid")" "$pid"
wait_for 5 gone "$pid"
sleep 1
tinted=$(ramps)
[ "$tinted" != "$own" ] || fail "both killed: the display lost its tint with nobody to restore it"
ls "$XDG_RUNTIME_DIR"/kelvaro/ramps-* >/dev/null 2>&1 && pass "both killed: the saved ramps stay on disk" \
  || fail "both killed: no saved ramps left"
start after-both
wait_for 20 has_window "$pid" || fail "after both killed: no main window"
grep -q "count as the display's own" "$work/after-both.err" \
  && pass "the next start takes the saved ramps as the display's own" \
  || fail "the next start did not say it took the saved ramps: $(cat "$work/after-both.err")"
"$close_window" "$(main_window "$pid")"
wait_exit "$pid" 20
[ "$status" = 0 ] || fail "after both killed: close status $status"
ramps_are "$own" && pass "after both killed, start, close: the display's own ramps" \
  || fail "after both killed, start, close: the display keeps a tint ($(ramps), own $own)"
ls "$XDG_RUNTIME_DIR"/kelvaro/ramps-* >/dev/null 2>&1 \
  && fail "a proper close left the saved ramps on disk" || pass "a proper close removes the saved ramps"

# A damaged ramp file is said and ignored; the display's ramps as they are count.
new_case "damaged ramp file"
"$probe" set 1 1 1
own=$(ramps)
mkdir -p -m 700 "$XDG_RUNTIME_DIR/kelvaro"
key=$(echo "${DISPLAY#:}" | cut -d. -f1)
printf 'kelvaro-ramps 1\ncrtc 63 2\n1 2\n' >"$XDG_RUNTIME_DIR/kelvaro/ramps-$key"
start damaged
wait_for 20 has_window "$pid" || fail "damaged file: no main window"
wait_for 20 ramps_differ "$own" || fail "damaged file: display not tinted after the start"
grep -q "does not hold colour ramps" "$work/damaged.err" && pass "a damaged ramp file is reported" \
  || fail "damaged ramp file not reported: $(cat "$work/damaged.err")"
kill -TERM "$pid"
wait_exit "$pid" 20
ramps_are "$own" && pass "with a damaged ramp file, the display's own ramps come back" \
  || fail "damaged ramp file: display tinted after SIGTERM"

if [ "$failures" -gt 0 ]; then
  echo "$failures check(s) failed" >&2
  exit 1
fi
echo "all lifecycle checks passed"
