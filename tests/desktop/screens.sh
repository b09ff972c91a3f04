#!/usr/bin/env bash
# The real kelvaro binary on virtual X displays laid out as people's desks are:
# split into monitors with the primary one not at the left, scaled by Qt's
# scale factor or by the resource database's Xft.dpi, and resized while the
# chroma key tool is open. Checks where the idle pointer is parked and which
# part of the screen the test card covers, in root-window pixels.
#
# Each case runs on a display of its own.
# Usage: screens.sh <kelvaro binary> [case...]   (all cases when none is named)
set -uo pipefail

kelvaro=${1:?kelvaro binary}
here=$(cd "$(dirname "$0")" && pwd)

cases=(
  "park-plain"
  "park-scale-factor"
  "park-xft-dpi"
  "park-primary-right"
  "park-primary-right-scaled"
  "card-second-monitor"
  "card-follows-resize"
)

if [ -z "${KELVARO_SCREENS_CASE:-}" ]; then
  [ $# -gt 1 ] && cases=("${@:2}")
  failed=0
  for name in "${cases[@]}"; do
    KELVARO_SCREENS_CASE=$name xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
      "$here/screens.sh" "$kelvaro" || failed=$((failed + 1))
  done
  if [ "$failed" -gt 0 ]; then
    echo "$failed case(s) failed" >&2
    exit 1
  fi
  echo "all screen checks passed"
  exit 0
fi

name=$KELVARO_SCREENS_CASE
# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
export XDG_CONFIG_HOME=$work/config
export XDG_RUNTIME_DIR=$work/runtime
mkdir -m 700 "$XDG_RUNTIME_DIR"
mkdir -p "$XDG_CONFIG_HOME/kelvaro"

pointer_at() {
  eval "$(xdotool getmouselocation --shell)"
  [ "$X,$Y" = "$1" ]
}
pointer() {
  eval "$(xdotool getmouselocation --shell)"
  echo "$X,$Y"
}

# Two monitors side by side, 960 x 1080 each; the primary one holds the output.
split_screen() {
  local primary=$1
  local left_output=none right_output=none
  if [ "$primary" = left ]; then left_output=screen; else right_output=screen; fi
  {
    xrandr --setmonitor left 960/254x1080/286+0+0 "$left_output" &&
      xrandr --setmonitor right 960/254x1080/286+960+0 "$right_output" &&
      xrandr --output screen --primary
  } >/dev/null
}

start() {
  "$kelvaro" 2>"$work/stderr" &
  pid=$!
  main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
  [ -n "$main" ] || { fail "no main window"; exit 1; }
}

# Waits for the idle pointer to be parked at X,Y in root pixels.
expect_parked_at() {
  echo '{"CursorTimeout": 1.0}' >"$XDG_CONFIG_HOME/kelvaro/preferences.json"
  start
  # A movement of the user's, then one second without any.
  xdotool mousemove 300 300
  wait_for pointer_at "$1" && pass "idle pointer parked at $1" \
    || fail "idle pointer at $(pointer), not at $1"
}

# The pattern window: the tool's visible window that is neither the main window
# nor the panel (a search by process also lists the root window).
pattern_geometry() {
  local root w
  root=$(printf '%d' "$(xwininfo -root | sed -n 's/.*Window id: \(0x[0-9a-f]*\).*/\1/p')")
  for w in $(xdotool search --onlyvisible --pid "$pid" '' 2>/dev/null); do
    [ "$w" = "$root" ] || [ "$w" = "$main" ] && continue
    [[ $(xdotool getwindowname "$w") == "Chroma Key Controls"* ]] && continue
    eval "$(xdotool getwindowgeometry --shell "$w")"
    echo "${WIDTH}x${HEIGHT}+${X}+${Y}"
    return 0
  done
  return 1
}
pattern_is() { [ "$(pattern_geometry)" = "$1" ]; }
expect_card() {
  wait_for pattern_is "$1" && pass "test card covers $1" \
    || fail "test card at $(pattern_geometry), not at $1"
}

launch_tool() {
  echo '{"NeverHide": true, "lastChromaPattern": "Red", "lastChromaBrightness": 100.0,
         "lastChromaCrosshair": '"${markers:-false}"'}' >"$XDG_CONFIG_HOME/kelvaro/preferences.json"
  start
  [ -n "${1:-}" ] && timeout 20 xdotool windowmove --sync "$main" "$1" 300
  eval "$(xdotool getwindowgeometry --shell "$main")"
  # "Launch Chroma Key Tool" (20, 65, 200, 25) in the 450-point-high content.
  xdotool mousemove "$((X + 120))" "$((Y + 450 - 77))" click 1
  wait_for xdotool search --onlyvisible --name '^Chroma Key Controls' || fail "no control panel"
}

# The virtual screen's one output set to a mode: its own 1920x1080, or 1280x720.
set_mode() {
  local mode=$1
  if [ "$mode" = 1280x720 ] && ! xrandr | grep -q "^ *1280x720 "; then
    xrandr --newmode 1280x720 74.48 1280 1336 1472 1664 720 721 724 746 &&
      xrandr --addmode screen 1280x720
  fi
  xrandr --output screen --mode "$mode" --fb "$mode"
}

case $name in
park-plain)
  expect_parked_at 1919,1079
  ;;
park-scale-factor)
  QT_SCALE_FACTOR=2 expect_parked_at 1919,1079
  ;;
park-xft-dpi)
  echo 'Xft.dpi: 192' | xrdb -merge
  expect_parked_at 1919,1079
  ;;
park-primary-right)
  split_screen right || fail "monitors not set up"
  expect_parked_at 1919,1079
  ;;
park-primary-right-scaled)
  split_screen right || fail "monitors not set up"
  QT_SCALE_FACTOR=2 expect_parked_at 1919,1079
  ;;
card-second-monitor)
  # The main window on the right-hand monitor, the primary one on the left.
  split_screen left || fail "monitors not set up"
  markers=true launch_tool 1200
  expect_card 960x1080+960+0
  wait_for pixel_is 1900 1000 '^255,0,0$' && pass "the right-hand monitor shows the card" \
    || fail "right-hand monitor shows $(pixel 1900 1000)"
  # The tracking marker 150 points in from the card's bottom-right corner,
  # white at 0.8 over red.
  wait_for pixel_is 1770 930 '^255,20[3-5],20[3-5]$' && pass "markers drawn on the card" \
    || fail "marker pixel at (1770, 930) is $(pixel 1770 930)"
  # The right-hand monitor laid out anew, narrower: Qt sees a screen go and come back.
  { xrandr --delmonitor right && xrandr --setmonitor right 640/169x1080/286+960+0 none; } \
    >/dev/null || fail "the right-hand monitor could not be narrowed"
  expect_card 640x1080+960+0
  ;;
card-follows-resize)
  launch_tool
  expect_card 1920x1080+0+0
  xdotool key Escape
  wait_for bash -c "! xdotool search --onlyvisible --name '^Chroma Key Controls'" ||
    fail "panel still shown after Escape"
  # The brightness overlay comes to be before the change, and stays in the middle.
  xdotool key Down
  set_mode 1280x720 || fail "the screen could not be made 1280x720"
  expect_card 1280x720+0+0
  # The overlay (360 x 150) in the middle of the new size: black at 0.6 over red
  # at 0.98.
  xdotool key Down
  wait_for pixel_is 480 360 '^(9[5-9]|10[0-5]),0,0$' && pass "overlay centred on 1280x720" \
    || fail "overlay pixel at (480, 360) is $(pixel 480 360)"
  set_mode 1920x1080 || fail "the screen could not be made 1920x1080 again"
  expect_card 1920x1080+0+0
  wait_for pixel_is 1900 1060 '^2(49|50|51),0,0$' && pass "the card reaches the new corner" \
    || fail "corner pixel is $(pixel 1900 1060)"
  ;;
*)
  fail "no such case"
  ;;
esac

[ "$failures" -eq 0 ]
