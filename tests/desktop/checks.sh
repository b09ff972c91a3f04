# What the black-box scripts share; sourced, not run. A script sets $pid (the
# kelvaro under test), $prefs and KELVARO_WIDGET_DUMP where it uses dump and
# stored, and $name where its lines should say which case they belong to.

failures=0

# in_private_folders WORK: the config and runtime folders (the display's own
# ramps, the instance lock) under WORK, away from other runs, and the widget
# dump beside them; $prefs names the preference file.
in_private_folders() {
  export XDG_CONFIG_HOME=$1/config
  export XDG_RUNTIME_DIR=$1/runtime
  mkdir -p "$XDG_CONFIG_HOME/kelvaro"
  mkdir -m 700 "$XDG_RUNTIME_DIR"
  prefs=$XDG_CONFIG_HOME/kelvaro/preferences.json
  export KELVARO_WIDGET_DUMP=$1/widgets.txt
}

fail() { echo "FAIL${name:+ [$name]}: $*" >&2; failures=$((failures + 1)); }
pass() { echo "ok${name:+ [$name]}: $*"; }

# Waits up to 20 s for a command to succeed: the sanitizer build is slow.
wait_for() {
  local i
  for i in $(seq 200); do
    "$@" >/dev/null 2>&1 && return 0
    sleep 0.1
  done
  return 1
}

# What is on screen, as the widget dump on SIGUSR1 describes it.
dump() {
  rm -f "$KELVARO_WIDGET_DUMP"
  kill -USR1 "$pid" && wait_for test -f "$KELVARO_WIDGET_DUMP" && cat "$KELVARO_WIDGET_DUMP"
}
shows() { dump | grep -qF -- "$1"; }
stored() { grep -qE -- "$1" "$prefs"; }

# pixel X Y: the screen's colour there as "r,g,b".
pixel() {
  import -window root -crop "1x1+$1+$2" -depth 8 txt:- |
    sed -n 's/^0,0: *(\([0-9]*\),\([0-9]*\),\([0-9]*\).*/\1,\2,\3/p'
}
# pixel_is X Y REGEX: whether that colour matches, for wait_for.
pixel_is() { [[ $(pixel "$1" "$2") =~ $3 ]]; }

# Ends the script: status 1 when a check failed.
finish() {
  if [ "$failures" -gt 0 ]; then
    echo "$failures check(s) failed" >&2
    exit 1
  fi
  echo "all checks passed"
}
