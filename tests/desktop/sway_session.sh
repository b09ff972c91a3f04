#!/usr/bin/env bash
# The real kelvaro binary in a sway session: a headless sway with Xwayland,
# run as a user other than root (sway refuses root), and Kelvaro as that user
# on sway's Xwayland. sway's output has no gamma ramps (size 0, then failed),
# so the tint cannot work and the notice says so, while the pointer hiding
# goes through sway's IPC: set at start from the idle time, cleared at the end.
# sway's debug log names every command it handled.
#
# Usage: sway_session.sh <kelvaro binary> <wayland gamma driver>
# Exits 77 (skipped) when sway cannot start here.
set -uo pipefail

kelvaro=${1:?kelvaro binary}
driver=${2:?wayland gamma driver}

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"

if ! command -v sway >/dev/null || ! command -v Xwayland >/dev/null; then
  echo "SKIP: sway or Xwayland is not installed (scripts/setup test installs them)"
  exit 77
fi
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  if ! id nobody >/dev/null 2>&1; then
    echo "SKIP: sway refuses root, and there is no user nobody to run it as"
    exit 77
  fi
  as_user=(runuser -u nobody --)
fi

work=$(mktemp -d)
chmod 755 "$work"
sway_pid=
pid=
end() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null && wait "$pid" 2>/dev/null
  # sway ends its Xwayland with it.
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  rm -rf "$work"
}
trap end EXIT

# Everything the session's user writes lives in folders it owns.
mkdir -p "$work/runtime" "$work/config/kelvaro"
chmod 700 "$work/runtime"
[ ${#as_user[@]} -gt 0 ] && chown -R nobody "$work/runtime" "$work/config"
printf 'xwayland force\nexec echo $DISPLAY > %s/display\n' "$work/runtime" >"$work/sway.config"
chmod 644 "$work/sway.config"
"${as_user[@]}" env -i PATH=/usr/bin:/bin XDG_RUNTIME_DIR="$work/runtime" \
  WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
  sway -d -c "$work/sway.config" >"$work/sway.log" 2>&1 &
sway_pid=$!
if ! wait_for test -s "$work/runtime/display"; then
  echo "SKIP: headless sway with Xwayland did not start here:"
  tail -5 "$work/sway.log"
  exit 77
fi
swaysock=$(ls "$work"/runtime/sway-ipc.*.sock)
handled() { sed -n "s/.*Handling command '\(.*\)'$/\1/p" "$work/sway.log"; }

# What the session's user runs, in the session's environment.
in_session() {
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$work/config" DISPLAY="$(cat "$work/runtime/display")" \
    WAYLAND_DISPLAY=wayland-1 SWAYSOCK="$swaysock" XDG_SESSION_TYPE=wayland \
    KELVARO_WIDGET_DUMP="$work/runtime/widgets.txt" "$@"
}

name="gamma method"
in_session "$driver" "" 0 1 1 0 0.8 1 0 0.6 1 >"$work/driver.out" 2>"$work/driver.err"
status=$?
[ "$status" = 1 ] && grep -qx unavailable "$work/driver.out" \
  && grep -q "gives no gamma control of its first output (ramp size 0" "$work/driver.err" \
  && [ "$(wc -l <"$work/driver.err")" = 1 ] \
  && pass "sway's output without ramps: the method is unavailable, said in one line" \
  || fail "status $status, out: $(cat "$work/driver.out"), err: $(cat "$work/driver.err")"

name=kelvaro
in_session "$kelvaro" 2>"$work/stderr" &
launcher=$!
pid=$launcher
# runuser stays as the parent of the program it runs; signals go to Kelvaro itself.
if [ ${#as_user[@]} -gt 0 ]; then
  started() { pgrep -P "$launcher" >/dev/null; }
  wait_for started
  pid=$(pgrep -P "$launcher" | head -1)
fi
export KELVARO_WIDGET_DUMP=$work/runtime/widgets.txt
notice_shown() { dump | grep -q '^QDialog "Kelvaro"'; }
wait_for notice_shown || wait_for notice_shown && pass "a notice shows at start" \
  || fail "no notice: $(dump); stderr: $(cat "$work/stderr")"
notice=$(dump | sed -n '/^QDialog "Kelvaro"/,/^[^ ]/p')
has() { grep -qF -- "$1" <<<"$notice"; }
lacks() { ! has "$1"; }
has "Screen Color Correction: the display keeps its own colour." \
  && has "Keyboard Lock: only keys typed into X11 windows are held back." \
  && lacks "Mouse Auto-Hide: the pointer hides only over X11 windows." \
  && pass "the notice names the tint and the keyboard block, not the pointer hiding" \
  || fail "notice: $notice"
grep -q "^kelvaro: not available here: Screen Color Correction and Keyboard Lock\. " \
  "$work/stderr" && pass "the stderr line names the tint and the keyboard block" \
  || fail "stderr: $(cat "$work/stderr")"

set_at_start() { handled | grep -qxF 'seat * hide_cursor 3000'; }
wait_for set_at_start && pass "sway hides the pointer after the idle time (3 s)" \
  || fail "sway handled: $(handled)"

kill -TERM "$pid"
wait "$launcher"
status=$?
pid=
[ "$status" = 0 ] && pass "ends with status 0 on SIGTERM" || fail "status $status"
[ "$(handled | tail -1)" = 'seat * hide_cursor 0' ] \
  && pass "sway's pointer hiding is cleared at the end" || fail "sway handled: $(handled)"
finish
