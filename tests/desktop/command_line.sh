#!/usr/bin/env bash
# The real kelvaro binary's command line, on a virtual X display: --help and
# --version answer without any display and change nothing; --methods lists the
# methods and this session's, and changes nothing either; a wrong line gets
# one line and status 2; a start without a reachable X display says what is
# missing and ends with status 1, never by a signal; --reset gives the display
# its own colour back, from the ramps a run saved if one left them, else as
# linear ramps, also while another Kelvaro runs. The display's ramps are read
# and set with the gamma probe, as another gamma tool would.
#
# Usage: command_line.sh <kelvaro binary> <gamma probe> <version>
set -uo pipefail

kelvaro=${1:?kelvaro binary}
probe=${2:?gamma probe}
version=${3:?version}

if [ -z "${KELVARO_COMMAND_LINE_DISPLAY:-}" ]; then
  exec env KELVARO_COMMAND_LINE_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24 -noreset" \
    "$0" "$@"
fi

# shellcheck source=checks.sh
source "$(dirname "$0")/checks.sh"
work=$(mktemp -d)
started=()
end_processes() {
  local p
  for p in "${started[@]}"; do
    kill -9 "$p" 2>/dev/null && wait "$p" 2>/dev/null
  done
  started=()
}
trap 'end_processes 2>/dev/null; rm -rf "$work"' EXIT

cases=0
# A fresh config and runtime folder for each case.
new_case() {
  end_processes
  name=$1
  cases=$((cases + 1))
  in_private_folders "$work/$cases"
}

# run LABEL COMMAND...: its stdout, stderr and exit status in $out, $err and $status.
run() {
  local label=$1
  shift
  timeout 30 "$@" >"$work/$label.out" 2>"$work/$label.err"
  status=$?
  out=$(cat "$work/$label.out")
  err=$(cat "$work/$label.err")
}

ramps() { "$probe" get; }
ramps_are() { [ "$(ramps)" = "$1" ]; }
lines() { [ -z "$1" ] && echo 0 || printf '%s\n' "$1" | wc -l; }
# Whatever Kelvaro left in its folders: nothing, for a line that only answers.
files_left() { find "$XDG_RUNTIME_DIR" "$XDG_CONFIG_HOME" -type f | wc -l; }
saved_file() { echo "$XDG_RUNTIME_DIR/kelvaro/ramps-$(echo "${DISPLAY#:}" | cut -d. -f1)"; }

# A display number nobody serves.
for n in $(seq 240 299); do
  [ -e "/tmp/.X11-unix/X$n" ] || [ -e "/tmp/.X$n-lock" ] || { nowhere=:$n; break; }
done

"$probe" set 1 1 1
linear=$(ramps)

# ---------------------------------------------------------------------------
# Help and version: on stdout, status 0, with the display tinted by another
# tool and left so, and with no display at all.
usage_start="Usage: kelvaro [OPTION]"
while read -r expected args; do
  # shellcheck disable=SC2086
  set -- $args
  new_case "kelvaro $args"
  "$probe" set 0.9 0.8 0.7
  tinted=$(ramps)
  for where in here none nowhere; do
    case $where in
      here) run "$where" "$kelvaro" "$@" ;;
      none) run "$where" env -u DISPLAY "$kelvaro" "$@" ;;
      nowhere) run "$where" env DISPLAY="$nowhere" "$kelvaro" "$@" ;;
    esac
    if [ "$expected" = help ]; then
      [ "$(head -1 <<<"$out")" = "$usage_start" ] && grep -q -- "--reset" <<<"$out" \
        && pass "usage on stdout ($where)" || fail "stdout ($where): $out"
    else
      [ "$out" = "kelvaro $version" ] && pass "version on stdout ($where)" \
        || fail "stdout ($where): $out"
    fi
    [ "$status" = 0 ] && [ -z "$err" ] && pass "status 0, nothing on stderr ($where)" \
      || fail "status $status, stderr ($where): $err"
  done
  ramps_are "$tinted" && pass "the display's ramps untouched" || fail "the ramps changed"
  [ "$(files_left)" = 0 ] && pass "no file made" || fail "files made: $(find "$work/$cases" -type f)"
done <<'ROWS'
help --help
help -h
version --version
version -V
help --reset --help
ROWS

# ---------------------------------------------------------------------------
# --methods: the methods on stdout, and on an X server the session's, which
# are RandR and XFixes here; without a display, the one line and status 1.
new_case "kelvaro --methods"
"$probe" set 0.9 0.8 0.7
tinted=$(ramps)
for where in here none; do
  case $where in
    here) run "$where" "$kelvaro" --methods ;;
    none) run "$where" env -u DISPLAY "$kelvaro" --methods ;;
  esac
  grep -q '^  wayland-gamma ' <<<"$out" && grep -q '^  sway ' <<<"$out" \
    && pass "the methods listed ($where)" || fail "stdout ($where): $out"
  session=$(sed -n '/^In this session:$/,$p' <<<"$out")
  if [ "$where" = here ]; then
    [ "$session" = "$(printf 'In this session:\n  display tint    randr\n  pointer hiding  xfixes')" ] \
      && [ "$status" = 0 ] && [ -z "$err" ] && pass "randr and xfixes in use, status 0" \
      || fail "status $status, session: $session, stderr: $err"
  else
    [ -z "$session" ] && [ "$status" = 1 ] && [ "$(lines "$err")" = 1 ] \
      && grep -qF "no X display" <<<"$err" && pass "no session, one line, status 1" \
      || fail "status $status, session: $session, stderr: $err"
  fi
done
ramps_are "$tinted" && pass "the display's ramps untouched" || fail "the ramps changed"
[ "$(files_left)" = 0 ] && pass "no file made" || fail "files made: $(find "$work/$cases" -type f)"

# ---------------------------------------------------------------------------
# A wrong line: one line on stderr, status 2, nothing changed. Toolkit options
# are wrong lines too: Kelvaro's windows and its display services must share
# one display.
while read -r args; do
  # shellcheck disable=SC2086
  set -- $args
  new_case "kelvaro $args"
  "$probe" set 0.9 0.8 0.7
  tinted=$(ramps)
  run wrong "$kelvaro" "$@"
  [ "$status" = 2 ] && pass "status 2" || fail "status $status"
  [ "$(lines "$err")" = 1 ] && grep -qF "Try 'kelvaro --help'." <<<"$err" \
    && pass "one line on stderr: $err" || fail "stderr: $err"
  [ -z "$out" ] && pass "nothing on stdout" || fail "stdout: $out"
  ramps_are "$tinted" && [ "$(files_left)" = 0 ] && pass "nothing changed" \
    || fail "the ramps or the folders changed"
done <<'ROWS'
--bogus
stray
-display :0
--reset --bogus
-platform xcb
ROWS

# ---------------------------------------------------------------------------
# No X display: one line saying what is missing and how to get it, status 1,
# no abort. Each row: the case, then what the line must say.
while IFS='|' read -r label says; do
  new_case "no display: $label"
  case $label in
    "DISPLAY unset") run nodisplay env -u DISPLAY -u WAYLAND_DISPLAY "$kelvaro" ;;
    "no server at DISPLAY") run nodisplay env -u WAYLAND_DISPLAY DISPLAY="$nowhere" "$kelvaro" ;;
    "Wayland without DISPLAY") run nodisplay env -u DISPLAY WAYLAND_DISPLAY=wayland-9 "$kelvaro" ;;
    "--reset without DISPLAY") run nodisplay env -u DISPLAY "$kelvaro" --reset ;;
  esac
  [ "$status" = 1 ] && pass "status 1" || fail "status $status"
  [ "$(lines "$err")" = 1 ] && grep -qF "$says" <<<"$err" \
    && grep -qF "in an X11 session, or under Xvfb" <<<"$err" && pass "says: $err" \
    || fail "stderr: $err"
done <<'ROWS'
DISPLAY unset|no X display: DISPLAY is not set
no server at DISPLAY|cannot be reached
Wayland without DISPLAY|works only on X11, not on Wayland
--reset without DISPLAY|no X display: DISPLAY is not set
ROWS

# ---------------------------------------------------------------------------
# --reset with nothing saved, or with a damaged file: linear ramps.
while read -r label; do
  new_case "--reset, $label"
  if [ "$label" = "damaged file" ]; then
    mkdir -p -m 700 "$XDG_RUNTIME_DIR/kelvaro"
    printf 'kelvaro-ramps 1\ncrtc 63 2\n1 2\n' >"$(saved_file)"
  fi
  "$probe" set 0.6 0.7 0.8
  run reset "$kelvaro" --reset
  [ "$status" = 0 ] && pass "status 0" || fail "status $status: $err"
  [ "$out" = "Reset 1 display to linear ramps." ] && pass "says: $out" || fail "stdout: $out"
  ramps_are "$linear" && pass "linear ramps on the display" || fail "ramps $(ramps), linear $linear"
  if [ "$label" = "damaged file" ]; then
    grep -q "does not hold colour ramps; linear ramps instead" <<<"$err" \
      && pass "the damaged file is named" || fail "stderr: $err"
    [ -e "$(saved_file)" ] && fail "the damaged file stays" || pass "the damaged file is gone"
  else
    [ -z "$err" ] && pass "nothing on stderr" || fail "stderr: $err"
  fi
done <<'ROWS'
no saved file
damaged file
ROWS

# ---------------------------------------------------------------------------
# --reset while a Kelvaro runs, then after it was killed with its guardian
# stopped: both times the own ramps that run saved come back.
new_case "--reset and a running Kelvaro"
"$probe" set 0.9 0.8 0.7
own=$(ramps)
"$kelvaro" 2>"$work/running.err" &
pid=$!
started+=("$pid")
# The tint comes at the end of the 20-second warm-up, the saved ramps just before.
tinted() { ! ramps_are "$own" && test -e "$(saved_file)"; }
wait_for tinted || wait_for tinted || fail "not tinted, or no saved ramps, after the warm-up"
run while-running "$kelvaro" --reset
[ "$status" = 0 ] && pass "status 0" || fail "status $status: $err"
[ "$out" = "Reset 1 display to its own colour, as Kelvaro saved it; the Kelvaro running on this display tints it again when its settings or the display change, until it ends." ] \
  && pass "says: $out" || fail "stdout: $out"
ramps_are "$own" && pass "the display's own ramps are back" || fail "ramps $(ramps), own $own"
[ -e "$(saved_file)" ] && pass "the running one keeps its saved ramps" \
  || fail "the running one's saved ramps were removed"
alive() { kill -0 "$1" 2>/dev/null; }
alive "$pid" && pass "the running Kelvaro goes on" || fail "the running Kelvaro ended"

# Killed, with its guardian unable to help: the tint stays until --reset.
guardian=$(pgrep -P "$pid" -f kelvaro-guardian)
[ -n "$guardian" ] && started+=("$guardian")
[ -n "$guardian" ] && kill -STOP "$guardian"
"$probe" set 0.5 0.5 0.5
kill -KILL "$pid"
wait "$pid" 2>/dev/null
run after-kill "$kelvaro" --reset
[ "$status" = 0 ] && pass "status 0" || fail "status $status: $err"
[ "$out" = "Reset 1 display to its own colour, as Kelvaro saved it." ] \
  && pass "says: $out" || fail "stdout: $out"
ramps_are "$own" && pass "the display's own ramps are back" || fail "ramps $(ramps), own $own"
[ -e "$(saved_file)" ] && fail "the saved ramps stay on disk" || pass "the saved ramps are gone"

echo "$cases cases"
finish
