#!/usr/bin/env bash
# Starts the real kelvaro binary on a virtual X display with a fresh config
# folder and drives it as a person would, with the pointer and the keyboard at
# the frames of its layout, checking the screen, the preference file and the
# exit status.
#
# Usage: blackbox.sh <kelvaro binary> <close-window helper>
set -uo pipefail

kelvaro=${1:?kelvaro binary}
close_window=${2:?close-window helper}

if [ -z "${KELVARO_BLACKBOX_DISPLAY:-}" ]; then
  exec env KELVARO_BLACKBOX_DISPLAY=1 xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
    "$0" "$@"
fi

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
work=$(mktemp -d)
trap 'kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
in_private_folders "$work"

# The chroma key tool remembers its last pattern: red at half brightness.
cat > "$prefs" <<'JSON'
{"lastChromaPattern": "Red", "lastChromaBrightness": 50.0}
JSON

# A window's top-left corner and size on screen.
geometry_of() {
  eval "$(xdotool getwindowgeometry --shell "$1")"
  win_x=$X win_y=$Y win_w=$WIDTH win_h=$HEIGHT
}

# click_at X Y H: a click at (X, Y) of a content view H points high, origin bottom-left.
click_in() {
  xdotool mousemove "$((win_x + $1))" "$((win_y + $3 - $2))" click 1
}

"$kelvaro" 2>"$work/stderr" &
pid=$!

main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
[ -n "$main" ] || { echo "FAIL: no main window" >&2; exit 1; }
geometry_of "$main"
[ "$win_w,$win_h" = "420,450" ] && pass "main window is 420 x 450" \
  || fail "main window is $win_w x $win_h"
[ "$(grep -c "not available on this desktop yet" "$work/stderr")" -le 1 ] \
  && pass "missing services named at most once on stderr" || fail "repeated service notice"

# "NEVER hide cursor" (220, 410, 180, 20): its box sits at the left of its frame.
wait_for shows 'QLabel "Hide cursor after: 3 seconds"' || fail "cursor label at start"
click_in 229 420 450
wait_for shows 'QLabel "Cursor will never hide."' && pass "never-hide changes the label" \
  || fail "label after never-hide: $(dump | grep -i cursor)"
wait_for stored '"NeverHide": true' && pass "never-hide stored" || fail "NeverHide not stored"
dump | grep -E 'QSlider "" 210,50,' | grep -q disabled && pass "cursor slider disabled" \
  || fail "cursor slider still enabled"

# The red slider (75, 270, 280, 20): a click at its middle moves it there.
wait_for shows 'QComboBox "ZAVU"' || fail "preset ZAVU at start"
click_in 215 280 450
wait_for shows 'QComboBox "Custom"' && pass "moved slider selects Custom" \
  || fail "preset after slider: $(dump | grep QComboBox)"
wait_for stored '"SavedPreset": "Custom"' && pass "Custom stored" || fail "SavedPreset not Custom"
# The value labels wait for the end of the warm-up; the slider itself has moved.
red=$(dump | grep -E 'QSlider "" 75,160,' | sed -n 's/.*value=\([0-9]*\)\/100000.*/\1/p')
[ -n "$red" ] && [ "$red" -ge 45000 ] && [ "$red" -le 55000 ] \
  && pass "red slider at its middle ($red/100000)" || fail "red slider value: $red"

# "Launch Chroma Key Tool" (20, 65, 200, 25).
click_in 120 77 450
pattern=$(timeout 20 xdotool search --sync --onlyvisible --name '^$' 2>/dev/null | while read -r w; do
  eval "$(xdotool getwindowgeometry --shell "$w")"
  [ "$WIDTH,$HEIGHT" = "1920,1080" ] && echo "$w"
done | head -1)
[ -n "$pattern" ] && pass "pattern window covers the screen" || fail "no full-screen window"
wait_for xdotool search --onlyvisible --name '^Chroma Key Controls$' \
  && pass "control panel shown" || fail "no control panel"
# The stored pattern: red at 50 %, away from the panel and the overlay.
wait_for pixel_is 1800 100 '^12[6-9],0,0$'
px=$(pixel 1800 100)
[[ $px =~ ^12[6-9],0,0$ ]] && pass "screen shows the stored red at 50 % ($px)" \
  || fail "pattern pixel is $px"

# Escape hides the panel.
xdotool key Escape
wait_for bash -c "! xdotool search --onlyvisible --name '^Chroma Key Controls$'" \
  && pass "Escape hides the panel" || fail "panel still shown after Escape"

# Up raises the brightness to 51 % and shows the overlay in the middle of the screen.
xdotool key Up
wait_for shows 'QLabel "51%' && pass "overlay shows 51%" || fail "overlay: $(dump | grep '%')"
wait_for stored '"lastChromaBrightness": 51(\.0)?,' && pass "brightness 51 stored" \
  || fail "brightness not stored: $(grep Brightness "$prefs")"
# Black at 0.6 over red at 0.51: about 52 red.
wait_for pixel_is 800 540 '^(4[6-9]|5[0-9]),0,0$'
px=$(pixel 800 540)
[[ $px =~ ^(4[6-9]|5[0-9]),0,0$ ]] && pass "overlay box darkens the pattern ($px)" \
  || fail "overlay pixel is $px"
px=$(pixel 1800 100)
[[ $px =~ ^1(29|30|31),0,0$ ]] && pass "pattern brighter at 51 % ($px)" || fail "pattern pixel $px"
# 1.5 s, then a 0.5 s fade.
wait_for pixel_is 800 540 '^1(29|30|31),0,0$'
px=$(pixel 800 540)
[[ $px =~ ^1(29|30|31),0,0$ ]] && pass "overlay gone after its fade" || fail "overlay pixel after fade $px"

# Escape brings the panel back; "Exit" (20, 310, 80, 25) closes the tool.
xdotool key Escape
panel=$(timeout 20 xdotool search --sync --onlyvisible --name '^Chroma Key Controls$' | head -1)
geometry_of "$panel"
click_in 60 322 350
wait_for bash -c "! xdotool search --onlyvisible --name '^Chroma Key Controls$'" \
  && pass "Exit closes the tool" || fail "panel after Exit"

# Closing the main window ends the process with status 0.
"$close_window" "$main"
status=timeout
for _ in $(seq 100); do
  if ! kill -0 "$pid" 2>/dev/null; then
    wait "$pid"
    status=$?
    break
  fi
  sleep 0.1
done
[ "$status" = 0 ] && pass "closing the main window exits with status 0" \
  || fail "exit status after close: $status"
stored '"NeverHide": true' && stored '"lastChromaPattern": "Red"' \
  && pass "preferences kept after exit" || fail "preference file after exit"

finish
