#!/usr/bin/env bash
# Runs the real kelvaro binary under a window manager (openbox) on a virtual X
# display and checks what a person meets there: where the keyboard focus is
# after the chroma key tool opens, the panel's title, the tool coming back from
# being iconified, the mouse wheel over sliders and pop-ups, and "Always on Top"
# changing the stacking state of the window that is already there.
#
# Usage: tool_windows.sh <kelvaro binary>
set -uo pipefail

kelvaro=${1:?kelvaro binary}

if [ -z "${KELVARO_TOOL_WINDOWS_DISPLAY:-}" ]; then
  exec env KELVARO_TOOL_WINDOWS_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    "$0" "$@"
fi

command -v openbox >/dev/null || { echo "FAIL: openbox is not installed (scripts/setup)" >&2; exit 1; }

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
work=$(mktemp -d)
pid=
wm=
trap 'kill $pid $wm 2>/dev/null; rm -rf "$work"' EXIT
in_private_folders "$work"
cat > "$prefs" <<'JSON'
{"lastChromaPattern": "Red", "lastChromaBrightness": 50.0}
JSON

# Every wait here is bounded (xdotool's --sync waits for ever), so that a window
# that never comes, or a focus the window manager never gives, fails the check
# that waited for it instead of the whole run timing out.

# Whether a command keeps succeeding for a second: for what must not happen.
stays() {
  local i
  for i in $(seq 10); do
    "$@" >/dev/null 2>&1 || return 1
    sleep 0.1
  done
  return 0
}

viewable() { xwininfo -id "$1" 2>/dev/null | grep -q 'IsViewable'; }
hidden() { ! viewable "$1"; }
# The window manager's stacking state of a window that still exists.
above() { xprop -id "$1" _NET_WM_STATE | grep -q _NET_WM_STATE_ABOVE; }
not_above() { local state; state=$(xprop -id "$1" _NET_WM_STATE) && ! grep -q ABOVE <<<"$state"; }
active_is() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$1" ]; }

# at WINDOW X Y H: the pointer at (X, Y) of a content view H points high, origin bottom-left.
at() { xdotool mousemove --window "$1" "$2" "$(($4 - $3))"; }
click_at() { at "$@" && xdotool click 1; }
# One notch of the wheel, away from the user, or back with "back".
wheel_at() { at "$1" "$2" "$3" "$4" && xdotool click "$([ "${5:-}" = back ] && echo 5 || echo 4)"; }

openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
wait_for bash -c "xprop -root _NET_SUPPORTING_WM_CHECK | grep -q 'window id'" \
  || { echo "FAIL: openbox did not start" >&2; cat "$work/openbox.log" >&2; exit 1; }

"$kelvaro" 2>"$work/stderr" &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
[ -n "$main" ] || { echo "FAIL: no main window" >&2; exit 1; }

# "Always on Top" (130, 7, 110, 20) switches the state of the same X window.
wait_for above "$main" && pass "main window starts above others" || fail "main window not above"
click_at "$main" 139 17 450
wait_for not_above "$main" && pass "Always on Top off takes the window out of the layer above" \
  || fail "still above after Always on Top off"
click_at "$main" 139 17 450
wait_for above "$main" && pass "Always on Top on is above again" || fail "not above after on"
again=$(xdotool search --onlyvisible --name '^Kelvaro$' | head -1)
[ "$again" = "$main" ] && pass "the main window keeps its X window ($main)" \
  || fail "the main window was recreated: $main became $again"
main=$again

# The wheel over the preset pop-up (75, 305, 170, 20) and the Gamma slider
# (75, 180, 280, 20) changes nothing.
wait_for shows 'QComboBox "ZAVU"' || fail "preset ZAVU at start"
gamma_slider() { dump | grep -E 'QSlider "" 75,250,'; }
gamma_is() { [ "$(gamma_slider)" = "$1" ]; }
gamma_before=$(gamma_slider)
[ -n "$gamma_before" ] || fail "no Gamma slider in the widget dump"
wheel_at "$main" 215 190 450
stays gamma_is "$gamma_before" && pass "wheel leaves the Gamma slider where it was" \
  || fail "Gamma slider after the wheel: $(gamma_slider)"
wheel_at "$main" 160 315 450
wheel_at "$main" 160 315 450 back
stays shows 'QComboBox "ZAVU"' && pass "wheel leaves the preset at ZAVU" \
  || fail "preset after the wheel: $(dump | grep QComboBox)"
! grep -q '"SavedPreset": "Custom"' "$prefs" 2>/dev/null && pass "nothing stored by the wheel" \
  || fail "the wheel stored Custom"

# "Launch Chroma Key Tool" (20, 65, 200, 25).
click_at "$main" 120 77 450
panel=$(timeout 20 xdotool search --sync --onlyvisible --name '^Chroma Key Controls' | head -1)
pattern=$(xdotool search --onlyvisible --pid "$pid" 2>/dev/null | while read -r w; do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  [ "$WIDTH,$HEIGHT" = "1920,1080" ] && echo "$w"
done | head -1)
[ -n "$panel" ] && [ -n "$pattern" ] || { echo "FAIL: the tool did not open" >&2; exit 1; }
title=$(xprop -id "$panel" _NET_WM_NAME WM_NAME)
[ "$(grep -c '= "Chroma Key Controls"$' <<<"$title")" = 2 ] \
  && pass "the panel's title is exactly Chroma Key Controls" || fail "panel title: $title"

# The wheel over the panel's brightness slider (90, 20, 120, 20) changes nothing.
wait_for shows 'QLabel "50%"' || fail "brightness label at 50%"
wheel_at "$panel" 150 30 350
stays shows 'QLabel "50%"' && stored '"lastChromaBrightness": 50(\.0)?,' \
  && pass "wheel leaves the panel's brightness at 50%" \
  || fail "brightness after the wheel: $(grep -o '"lastChromaBrightness": [0-9.]*' "$prefs")"

# Space right after the launch reaches no control: the Escape after it hides
# the panel over the pattern. (Had Space closed the tool, Escape would bring
# the panel back alone.)
wait_for active_is "$panel" || fail "the panel is not the active window after launch"
xdotool key space
xdotool key Escape
wait_for hidden "$panel" && stays hidden "$panel" && viewable "$pattern" \
  && pass "Space after launch leaves the tool open" \
  || fail "after Space and Escape: panel $(viewable "$panel" && echo shown || echo hidden), pattern $(viewable "$pattern" && echo shown || echo hidden)"
xdotool key Escape
wait_for viewable "$panel" || fail "Escape did not bring the panel back"

# A click on "Hide Controls (Press ESC to return)" (110, 310, 250, 25) leaves
# no focus on it: Space afterwards does not hide the panel again.
click_at "$panel" 235 322 350
wait_for hidden "$panel" || fail "Hide Controls did not hide the panel"
xdotool key Escape
wait_for viewable "$panel" && wait_for active_is "$panel" || fail "panel not back after Escape"
xdotool key space
xdotool key Escape
wait_for hidden "$panel" && stays hidden "$panel" \
  && pass "a clicked push button takes no keyboard focus" \
  || fail "Space acted on the clicked Hide Controls button"
xdotool key Escape
wait_for viewable "$panel" || fail "Escape did not bring the panel back"

# Iconified by the window manager, the tool comes back with one Escape.
timeout 20 xdotool windowminimize --sync "$panel"
xdotool windowminimize "$pattern"
wait_for hidden "$panel" && wait_for hidden "$pattern" || fail "the tool was not iconified"
timeout 20 xdotool windowactivate --sync "$main"
wait_for active_is "$main" || fail "the main window did not take the focus"
xdotool key Escape
wait_for viewable "$panel" && wait_for viewable "$pattern" \
  && pass "Escape brings the iconified tool back" \
  || fail "after Escape: panel $(viewable "$panel" && echo shown || echo hidden), pattern $(viewable "$pattern" && echo shown || echo hidden)"

# The controls are still a Tab away: the first one is "Exit", and Space presses it.
wait_for active_is "$panel" || timeout 20 xdotool windowactivate --sync "$panel"
xdotool key Tab
xdotool key space
wait_for hidden "$panel" && wait_for hidden "$pattern" && pass "Tab and Space press Exit" \
  || fail "Tab and Space did not close the tool"

kill "$pid"
wait_for bash -c "! kill -0 $pid" || { fail "kelvaro still running 20 s after SIGTERM"; kill -9 "$pid"; }
wait "$pid"
finish
