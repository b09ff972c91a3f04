#!/usr/bin/env bash
# The start-up notice of the real kelvaro binary where some of its tools
# cannot work, read through the widget dump: on an X server without RandR
# (the tint is lost, the rest works, the test card among it, with the notice
# still open), and under Xwayland, served by weston on a private virtual X
# display (the tint, the pointer hiding and the keyboard block are lost).
# Either way the notice is one alert and one line on stderr.
#
# Usage: session_notice.sh norandr|xwayland <kelvaro binary>
# Exits 77 (skipped) when weston cannot start here.
set -uo pipefail

session=${1:?norandr or xwayland}
kelvaro=${2:?kelvaro binary}

if [ -z "${KELVARO_SESSION_DISPLAY:-}" ]; then
  case $session in
    norandr) server="-screen 0 1280x800x24 -noreset -extension RANDR" ;;
    xwayland) server="-screen 0 1280x800x24 -noreset" ;;
    *) echo "session_notice.sh: unknown session '$session'" >&2; exit 2 ;;
  esac
  exec env KELVARO_SESSION_DISPLAY=1 xvfb-run -a -s "$server" "$0" "$@"
fi

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
work=$(mktemp -d)
pid=
weston=
end() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  [ -n "$weston" ] && kill "$weston" 2>/dev/null && wait "$weston" 2>/dev/null
  rm -rf "$work"
}
trap end EXIT
in_private_folders "$work"
name=$session

if [ "$session" = xwayland ]; then
  if ! command -v weston >/dev/null || ! command -v Xwayland >/dev/null; then
    echo "SKIP: weston or Xwayland is not installed (scripts/setup test installs them)"
    exit 77
  fi
  # weston's X11 backend on this private Xvfb gives Xwayland a seat; it
  # starts Xwayland on a display number of its own and says which.
  socket=kelvaro-test-$$
  XDG_RUNTIME_DIR=$XDG_RUNTIME_DIR weston --backend=x11-backend.so --xwayland \
    --socket="$socket" --log="$work/weston.log" >/dev/null 2>&1 &
  weston=$!
  listening() { grep -q "xserver listening on display :" "$work/weston.log"; }
  if ! wait_for listening; then
    echo "SKIP: weston with Xwayland did not start here:"
    tail -5 "$work/weston.log" 2>/dev/null
    exit 77
  fi
  export DISPLAY
  DISPLAY=$(sed -n 's/.*xserver listening on display \(:[0-9]*\).*/\1/p' "$work/weston.log" | head -1)
  export WAYLAND_DISPLAY=$socket
  export XDG_SESSION_TYPE=wayland
fi

"$kelvaro" 2>"$work/stderr" &
pid=$!

# The widget dump answers once the windows are up; a signal before would end Kelvaro.
has_window() { [ -n "$(xdotool search --onlyvisible --pid "$pid" --name '^Kelvaro$')" ]; }
wait_for has_window || wait_for has_window || fail "no window"
notice_shown() { dump | grep -q '^QDialog "Kelvaro"'; }
wait_for notice_shown || wait_for notice_shown && pass "a notice shows at start" \
  || fail "no notice: $(dump)"
notice=$(dump | sed -n '/^QDialog "Kelvaro"/,/^[^ ]/p')
has() { grep -qF -- "$1" <<<"$notice"; }
lacks() { ! has "$1"; }
main_shown() { dump | grep -qE '^QWidget "Kelvaro" [0-9-]+,[0-9-]+,420,450$'; }
main_shown && pass "the main window shows too" || fail "no main window: $(dump)"
# The notice is said once: one alert, one line on stderr.
[ "$(dump | grep -c '^QDialog')" = 1 ] && pass "one alert" || fail "alerts: $(dump | grep QDialog)"
[ "$(grep -c 'not available here' "$work/stderr")" = 1 ] && pass "one line on stderr" \
  || fail "stderr: $(cat "$work/stderr")"

case $session in
  norandr)
    has "One of Kelvaro's tools cannot work here" && has "no RandR extension" \
      && has "Screen Color Correction: the display keeps its own colour." \
      && has "Mouse Auto-Hide, Keyboard Lock and the Chroma Key Tool work as usual." \
      && lacks "Mouse Auto-Hide:" && lacks "Keyboard Lock:" \
      && pass "the notice names the tint alone, and why" || fail "notice: $notice"
    grep -qxF "kelvaro: not available here: Screen Color Correction. This X server has no RandR extension, which Kelvaro needs to change the display's colour. Run Kelvaro in an X11 desktop session, whose X server has RandR, to use all of it." \
      "$work/stderr" && pass "the stderr line names the tint" || fail "stderr: $(cat "$work/stderr")"

    # The test card still works, with the notice left open.
    main=$(xdotool search --onlyvisible --pid "$pid" --name '^Kelvaro$' | while read -r w; do
      eval "$(xdotool getwindowgeometry --shell "$w")"
      [ "$WIDTH,$HEIGHT" = "420,450" ] && echo "$w"
    done | head -1)
    eval "$(xdotool getwindowgeometry --shell "$main")"
    # "Launch Chroma Key Tool" (20, 65, 200, 25) in a content view 450 points high.
    xdotool mousemove "$((X + 120))" "$((Y + 450 - 77))" click 1
    wait_for xdotool search --onlyvisible --name '^Chroma Key Controls$' \
      && pass "the chroma key tool opens beside the notice" || fail "no chroma key tool"

    # Nothing to reset here, and --reset says so rather than claiming it did.
    reset_err=$("$kelvaro" --reset 2>&1 >/dev/null)
    reset_status=$?
    [ "$reset_status" = 1 ] && [ "$reset_err" = "kelvaro: this X server has no RandR extension, so it has no colour ramps to reset" ] \
      && pass "--reset: status 1 and why" || fail "--reset: status $reset_status, $reset_err"
    ;;
  xwayland)
    has "Some of Kelvaro's tools cannot work here" && has "through Xwayland" \
      && has "Screen Color Correction: the display keeps its own colour." \
      && has "Mouse Auto-Hide: the pointer hides only over X11 windows." \
      && has "Keyboard Lock: only keys typed into X11 windows are held back." \
      && has "The Chroma Key Tool works as usual." && has "Log in to an X11 session" \
      && pass "the notice names the three tools, why, and how to get them" \
      || fail "notice: $notice"
    grep -q "^kelvaro: not available here: Screen Color Correction, Mouse Auto-Hide and Keyboard Lock\. .*Log in to an X11 session" \
      "$work/stderr" && pass "the stderr line names the three tools" \
      || fail "stderr: $(cat "$work/stderr")"
    ;;
esac

kill -TERM "$pid"
wait "$pid"
status=$?
pid=
[ "$status" = 0 ] && pass "ends with status 0 on SIGTERM" || fail "status $status"
finish
