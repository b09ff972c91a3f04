#!/usr/bin/env bash
# The motion test in the real pattern window: after the first full frame, every
# paint of the window covers only the square's old and new places, and the
# picture on screen stays whole (one square, no trail, no hole), at Qt's plain,
# doubled and one-and-a-half scale.
#
# Each case runs on a display of its own.
# Usage: motion.sh <kelvaro binary> [case...]   (all cases when none is named)
set -uo pipefail

kelvaro=${1:?kelvaro binary}
here=$(cd "$(dirname "$0")" && pwd)

cases=("scale-1" "scale-2" "scale-1.5")

if [ -z "${KELVARO_MOTION_CASE:-}" ]; then
  [ $# -gt 1 ] && cases=("${@:2}")
  failed=0
  for name in "${cases[@]}"; do
    KELVARO_MOTION_CASE=$name xvfb-run -a -s "-screen 0 1920x1080x24 -noreset" \
      "$here/motion.sh" "$kelvaro" || failed=$((failed + 1))
  done
  if [ "$failed" -gt 0 ]; then
    echo "$failed case(s) failed" >&2
    exit 1
  fi
  echo "all motion checks passed"
  exit 0
fi

name=$KELVARO_MOTION_CASE
# shellcheck source=checks.sh
source "$here/checks.sh"
work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill "$pid" 2>/dev/null; rm -rf "$work"' EXIT
in_private_folders "$work"
export KELVARO_PAINT_LOG=$work/paints.txt

scale=${name#scale-}
export QT_SCALE_FACTOR=$scale
# The screen in Qt's logical pixels, and the square's side and rows in device pixels.
read -r width height side top < <(awk -v s="$scale" 'BEGIN {
  w = 1920 / s; h = 1080 / s
  printf "%d %d %d %d\n", w, h, 200 * s, (h / 2 - 100) * s }')

echo '{"NeverHide": true, "lastChromaPattern": "Motion Blur Test", "lastChromaBrightness": 100.0,
       "lastChromaCrosshair": false}' >"$prefs"
"$kelvaro" 2>"$work/stderr" &
pid=$!
main=$(timeout 20 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
[ -n "$main" ] || { fail "no main window"; exit 1; }
eval "$(xdotool getwindowgeometry --shell "$main")"
# "Launch Chroma Key Tool" (20, 65, 200, 25) in the 450-point-high content.
xdotool mousemove "$(awk -v x="$X" -v s="$scale" 'BEGIN { printf "%d", x + 120 * s }')" \
  "$(awk -v y="$Y" -v s="$scale" 'BEGIN { printf "%d", y + (450 - 77) * s }')" click 1
panel_shown() { xdotool search --onlyvisible --name '^Chroma Key Controls'; }
wait_for panel_shown || { fail "no control panel"; exit 1; }
# The panel out of the way, then a moment for the window to settle.
xdotool key Escape
wait_for bash -c "! xdotool search --onlyvisible --name '^Chroma Key Controls'" ||
  fail "panel still shown after Escape"
sleep 1

# The paints of the full-screen view over the next second.
mark=$(wc -l <"$KELVARO_PAINT_LOG")
sleep 1
tail -n +"$((mark + 1))" "$KELVARO_PAINT_LOG" | grep "^${width}x${height} " >"$work/motion.txt"
frames=$(wc -l <"$work/motion.txt")
[ "$frames" -ge 20 ] && pass "$frames frames in a second" || fail "only $frames frames in a second"
# Each paint: one rectangle at the square's rows, at most the square and one step
# wide (and a logical pixel more each side at a fractional scale).
awk -v top="$(awk -v h="$height" 'BEGIN { printf "%d", h / 2 - 100 }')" -v slack="$([ "$scale" = 1.5 ] && echo 1 || echo 0)" '
  {
    if (NF != 2) { print "paint of " NF - 1 " rectangles: " $0; bad = 1; next }
    split($2, r, ",")
    if (r[2] < top - slack || r[2] > top || r[4] > 200 + 2 * slack || r[3] > 215 + 2 * slack) {
      print "paint outside the square: " $0; bad = 1
    }
  }
  END { exit bad }' "$work/motion.txt" >"$work/bad.txt" &&
  pass "every paint covers only the square's old and new places" ||
  fail "$(head -3 "$work/bad.txt")"

# The picture: the background at every pixel but one square's; at a fractional
# scale, a column of partly covered pixels may edge the square on either side.
shot() { import -window root -depth 8 "$work/shot.png" 2>/dev/null; }
count_colours() {
  convert "$work/shot.png" -format %c histogram:info:- |
    awk '{ n = $1 + 0; if ($0 ~ /#FFFFFF/) white += n; else if ($0 ~ /#1[9A]1[9A]1[9A]/) grey += n; else other += n }
         END { printf "%d %d %d\n", white, grey, other }'
}
for i in 1 2 3 4 5 6; do
  sleep 0.2
  shot || { fail "no screenshot"; continue; }
  read -r white grey other < <(count_colours)
  if [ "$scale" = 1.5 ]; then
    ok=$([ "$white" -ge $((side * (side - 1))) ] && [ "$((white + other))" -le $((side * (side + 1))) ] && echo y)
  else
    ok=$([ "$white" -eq $((side * side)) ] && [ "$other" -eq 0 ] && echo y)
  fi
  # The square's rows hold the white; no row above or below it does.
  rows=$(convert "$work/shot.png" -crop "1920x$((top))+0+0" +repage -format %c histogram:info:- | grep -vc '#1[9A]1[9A]1[9A]')
  [ "$ok" = y ] && [ "$rows" -eq 0 ] &&
    pass "screenshot $i: one square ($white white, $other edge pixels), background elsewhere" ||
    fail "screenshot $i: $white white, $grey background, $other other pixels; $rows other colours above the square"
done

finish
