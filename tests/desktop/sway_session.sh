#!/usr/bin/env bash
# The real kelvaro binary in a sway session: a headless sway with Xwayland,
# run as a user other than root (sway refuses root), and Kelvaro as that user
# on sway's Xwayland. sway's headless output has no gamma ramps (size 0, then
# failed), so the tint cannot work and the notice says so, while the pointer
# hiding goes through sway's IPC: set at start from the idle time, cleared at
# the end. sway's debug log names every command it handled.
# Then the same Xwayland with WAYLAND_DISPLAY naming the stand-in compositor,
# whose output has ramps: Kelvaro tints through the compositor's gamma control,
# keeps no X ramps for the guardian, and the compositor gets its own ramps back
# when Kelvaro ends.
#
# Usage: sway_session.sh <kelvaro binary> <stand-in compositor>
# Exits 77 (skipped) when sway cannot start here.
set -uo pipefail

kelvaro=${1:?kelvaro binary}
compositor=${2:?stand-in compositor}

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
stand_in=
launcher=
pid=
end() {
  [ -n "$pid" ] && kill -9 "$pid" 2>/dev/null
  [ -n "$launcher" ] && wait "$launcher" 2>/dev/null
  [ -n "$stand_in" ] && kill "$stand_in" 2>/dev/null && wait "$stand_in" 2>/dev/null
  # sway ends its Xwayland with it.
  [ -n "$sway_pid" ] && kill "$sway_pid" 2>/dev/null && wait "$sway_pid" 2>/dev/null
  rm -rf "$work"
}
trap end EXIT

# Everything the session's user writes lives in folders it owns.
mkdir -p "$work/runtime" "$work/config/kelvaro" "$work/config-2/kelvaro"
chmod 700 "$work/runtime"
[ ${#as_user[@]} -gt 0 ] && chown -R nobody "$work/runtime" "$work/config" "$work/config-2"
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

# What the session's user runs, in the session's environment: $wayland names
# the compositor, $config the configuration folder; a sanitizer build keeps its settings.
wayland=wayland-1
config=$work/config
in_session() {
  "${as_user[@]}" env -i PATH=/usr/bin:/bin HOME="$work" XDG_RUNTIME_DIR="$work/runtime" \
    XDG_CONFIG_HOME="$config" DISPLAY="$(cat "$work/runtime/display")" \
    WAYLAND_DISPLAY="$wayland" SWAYSOCK="$swaysock" XDG_SESSION_TYPE=wayland \
    KELVARO_WIDGET_DUMP="$work/runtime/widgets.txt" \
    ${ASAN_OPTIONS:+ASAN_OPTIONS="$ASAN_OPTIONS"} ${UBSAN_OPTIONS:+UBSAN_OPTIONS="$UBSAN_OPTIONS"} \
    ${LSAN_OPTIONS:+LSAN_OPTIONS="$LSAN_OPTIONS"} "$@"
}
export KELVARO_WIDGET_DUMP=$work/runtime/widgets.txt

# methods EXPECTED: what --methods says this session uses.
methods() {
  local out status
  out=$(in_session "$kelvaro" --methods 2>"$work/methods.err")
  status=$?
  [ "$status" = 0 ] && [ ! -s "$work/methods.err" ] \
    && [ "$(sed -n '/^In this session:$/,$p' <<<"$out")" = "$1" ] \
    && pass "--methods: $(tail -2 <<<"$out" | tr -s ' ' | tr '\n' ';')" \
    || fail "--methods: status $status, $out, stderr $(cat "$work/methods.err")"
}

# The kelvaro process started below process $1.
kelvaro_below() {
  local p=$1
  while [ "$(ps -o comm= -p "$p")" != kelvaro ]; do
    p=$(pgrep -P "$p" | head -1)
    [ -n "$p" ] || return 1
  done
  echo "$p"
}

# Starts Kelvaro in the session and waits for its start-up notice, which it
# leaves in $notice; $pid is Kelvaro itself, $launcher what started it.
start_kelvaro() {
  in_session "$kelvaro" 2>"$work/stderr" &
  launcher=$!
  # runuser, and the shell around it, stay as parents of the program they
  # run; signals go to Kelvaro itself, once its notice's line on stderr shows
  # that it catches them.
  found() { grep -q 'not available here' "$work/stderr" && pid=$(kelvaro_below "$launcher"); }
  wait_for found || fail "kelvaro did not start: $(cat "$work/stderr")"
  notice_shown() { dump | grep -q '^QDialog "Kelvaro"'; }
  wait_for notice_shown || wait_for notice_shown && pass "a notice shows at start" \
    || fail "no notice: $(dump); stderr: $(cat "$work/stderr")"
  notice=$(dump | sed -n '/^QDialog "Kelvaro"/,/^[^ ]/p')
}
has() { grep -qF -- "$1" <<<"$notice"; }
lacks() { ! has "$1"; }

# Ends Kelvaro by SIGTERM; it must end with status 0 and clear sway's hiding.
end_kelvaro() {
  kill -TERM "$pid"
  wait "$launcher"
  local status=$?
  pid=
  launcher=
  [ "$status" = 0 ] && pass "ends with status 0 on SIGTERM" || fail "status $status: $(tail -5 "$work/stderr")"
  [ "$(handled | tail -1)" = 'seat * hide_cursor 0' ] \
    && pass "sway's pointer hiding is cleared at the end" || fail "sway handled: $(handled)"
}

# ---------------------------------------------------------------------------
name="kelvaro on sway"
methods "In this session:
  display tint    randr (cannot work here)
  pointer hiding  sway"
start_kelvaro
has "Screen Color Correction: the display keeps its own colour." \
  && has "Keyboard Lock: only keys typed into X11 windows are held back." \
  && lacks "Mouse Auto-Hide: the pointer hides only over X11 windows." \
  && has "Nor does the compositor give Kelvaro a gamma control it can use." \
  && pass "the notice names the tint and the keyboard block, not the pointer hiding" \
  || fail "notice: $notice"
grep -q "^kelvaro: not available here: Screen Color Correction and Keyboard Lock\. " \
  "$work/stderr" && pass "the stderr line names the tint and the keyboard block" \
  || fail "stderr: $(cat "$work/stderr")"
set_at_start() { handled | grep -qxF 'seat * hide_cursor 3000'; }
wait_for set_at_start && pass "sway hides the pointer after the idle time (3 s)" \
  || fail "sway handled: $(handled)"
end_kelvaro

# ---------------------------------------------------------------------------
name="kelvaro with a compositor's gamma control"
record=$work/runtime/gamma-record
"${as_user[@]}" env -i XDG_RUNTIME_DIR="$work/runtime" "$compositor" gamma-1 "$record" 256 &
stand_in=$!
wait_for test -S "$work/runtime/gamma-1" || fail "the stand-in compositor did not start"
wayland=gamma-1
config=$work/config-2
methods "In this session:
  display tint    wayland-gamma
  pointer hiding  sway"
# Asking changed nothing: the control --methods took was given back unused.
! grep -q '^ramps' "$record" && pass "--methods sent no ramps" || fail "record: $(cat "$record")"
start_kelvaro
has "One of Kelvaro's tools cannot work here" \
  && has "Keyboard Lock: only keys typed into X11 windows are held back." \
  && lacks "Screen Color Correction:" && lacks "Mouse Auto-Hide:" \
  && pass "the notice names the keyboard block alone" || fail "notice: $notice"
grep -q "^kelvaro: not available here: Keyboard Lock\. " "$work/stderr" \
  && pass "the stderr line names the keyboard block alone" || fail "stderr: $(cat "$work/stderr")"
# The tint comes at the end of the 20-second warm-up.
tinted() { grep -q '^ramps 256 ' "$record"; }
wait_for tinted || wait_for tinted && pass "the compositor receives ramps of its size" \
  || fail "record: $(cut -c1-60 "$record"); stderr: $(cat "$work/stderr")"
[ -z "$(find "$work/runtime/kelvaro" -name 'ramps-*' 2>/dev/null)" ] \
  && pass "no X ramps kept for the guardian" || fail "kept: $(ls "$work/runtime/kelvaro")"
# The probes at start took a control and gave it back; the one held now is Kelvaro's.
restored=$(grep -c '^restored' "$record")
end_kelvaro
[ "$(grep -c '^restored' "$record")" = $((restored + 1)) ] \
  && pass "the compositor has its own ramps back" || fail "record: $(cut -c1-60 "$record")"

# Killed, Kelvaro cannot give anything back, and its guardian has nothing to
# give: the compositor takes its ramps back as the connection ends.
name="kelvaro with a compositor's gamma control, killed"
ramps=$(grep -c '^ramps' "$record")
start_kelvaro
tinted_again() { [ "$(grep -c '^ramps' "$record")" -gt "$ramps" ]; }
wait_for tinted_again || wait_for tinted_again || fail "not tinted: $(cat "$work/stderr")"
restored=$(grep -c '^restored' "$record")
kill -KILL "$pid"
wait "$launcher"
pid=
launcher=
back() { [ "$(grep -c '^restored' "$record")" = $((restored + 1)) ]; }
wait_for back && pass "the compositor has its own ramps back" \
  || fail "record: $(cut -c1-60 "$record")"
finish
