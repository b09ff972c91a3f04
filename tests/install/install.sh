#!/usr/bin/env bash
# Installs the build into a temporary prefix as a user or a packager would and
# checks what a desktop finds there: the programs (the installed kelvaro starts
# its installed guardian and its window carries the icon), the menu entry and
# the metainfo as the desktop's own validators read them, the icons and the man
# pages; then, unless told not to, builds the Debian package and reads its
# control fields. A missing tool skips its checks and the test reports skipped
# (status 77) with their names; a fault is a failure.
#
# Usage: install.sh <build folder> <app id> <version> package|no-package
set -uo pipefail

build=${1:?build folder}
app_id=${2:?app id}
version=${3:?version}
package=${4:?package or no-package}

if [ -z "${KELVARO_INSTALL_DISPLAY:-}" ] && command -v xvfb-run >/dev/null; then
  exec env KELVARO_INSTALL_DISPLAY=1 xvfb-run -a -s "-screen 0 1280x800x24 -noreset" "$0" "$@"
fi

# shellcheck source=../desktop/checks.sh
source "$(dirname "$0")/../desktop/checks.sh"

work=$(mktemp -d)
pid=
trap '[ -n "$pid" ] && kill -9 "$pid" 2>/dev/null; rm -rf "$work"' EXIT
skipped=()
have() {
  command -v "$1" >/dev/null && return 0
  skipped+=("$1")
  return 1
}

# cmake --install lists what it installed in the build folder; the list of a
# real installation there, which uninstalling reads, is put back afterwards.
manifest=$build/install_manifest.txt
[ -e "$manifest" ] && cp -p "$manifest" "$work/manifest"
prefix=$work/prefix
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1
status=$?
if [ -e "$work/manifest" ]; then mv "$work/manifest" "$manifest"; else rm -f "$manifest"; fi
if [ "$status" -ne 0 ]; then
  cat "$work/install.log" >&2
  fail "cmake --install failed"
  finish
fi

name=files
before=$failures
for program in bin/kelvaro bin/kelvaro-card libexec/kelvaro/kelvaro-guardian; do
  [ -x "$prefix/$program" ] || fail "$program is not installed as a program"
done
for file in share/applications/$app_id.desktop share/metainfo/$app_id.metainfo.xml \
  share/icons/hicolor/scalable/apps/kelvaro.svg share/icons/hicolor/256x256/apps/kelvaro.png \
  share/man/man1/kelvaro.1 share/man/man1/kelvaro-card.1; do
  [ -s "$prefix/$file" ] || fail "$file is not installed"
done
# Every placeholder of a configured file was filled in.
if grep -rlE '@[A-Z_]+@' "$prefix/share"; then
  fail "a configured file kept a placeholder"
fi
# The PNG icon is the size of the folder it is in (IHDR width and height).
size=$(od -An -tu1 -j16 -N8 "$prefix/share/icons/hicolor/256x256/apps/kelvaro.png" | tr -s ' ')
[ "$size" = " 0 0 1 0 0 0 1 0" ] || fail "the 256x256 icon's width and height bytes are '$size'"
[ "$("$prefix/bin/kelvaro-card" --version)" = "kelvaro-card $version" ] ||
  fail "the installed kelvaro-card does not run or tells another version"
[ "$failures" -eq "$before" ] && pass "the programs, the menu entry, the metainfo, the icons and the man pages"

name=validators
before=$failures
if have desktop-file-validate; then
  out=$(desktop-file-validate "$prefix/share/applications/$app_id.desktop" 2>&1) ||
    fail "desktop-file-validate: $out"
  [ -z "$out" ] || fail "desktop-file-validate has remarks: $out"
fi
if have appstreamcli; then
  # The installed tree, so that the metainfo's launchable is checked against
  # the menu entry really installed beside it.
  out=$(appstreamcli validate-tree --no-net "$prefix" 2>&1) || fail "appstreamcli validate-tree: $out"
fi
if have groff; then
  for page in kelvaro.1 kelvaro-card.1; do
    out=$(groff -man -ww -z -Tutf8 "$prefix/share/man/man1/$page" 2>&1)
    [ -z "$out" ] || fail "$page: $out"
  done
fi
[ "$failures" -eq "$before" ] && pass "the validators that are installed accept them"

# The installed kelvaro, started as a menu entry starts it, finds the guardian
# the install rules put away from it, and its window carries the icon.
name=running
before=$failures
if [ -z "${KELVARO_INSTALL_DISPLAY:-}" ]; then
  skipped+=(xvfb-run)
elif have xdotool && have xprop; then
  in_private_folders "$work/home"
  unset KELVARO_GUARDIAN
  "$prefix/bin/kelvaro" 2>"$work/kelvaro.err" &
  pid=$!
  window=$(timeout 60 xdotool search --sync --onlyvisible --name '^Kelvaro$' | head -1)
  if [ -z "$window" ]; then
    fail "the installed kelvaro showed no window: $(cat "$work/kelvaro.err")"
  else
    # Width and height of the first icon, not xprop's drawing of it.
    icon=$(xprop -id "$window" -f _NET_WM_ICON 32c ' = $0, $1\n' _NET_WM_ICON)
    [ "$icon" = "_NET_WM_ICON(CARDINAL) = 256, 256" ] ||
      fail "the window's _NET_WM_ICON is not the 256x256 icon: $icon"
    guardian_runs() {
      local exe
      for exe in /proc/[0-9]*/exe; do
        [ "$(readlink "$exe" 2>/dev/null)" = "$prefix/libexec/kelvaro/kelvaro-guardian" ] &&
          return 0
      done
      return 1
    }
    wait_for guardian_runs || fail "the installed guardian is not running: $(cat "$work/kelvaro.err")"
    if grep -F "kelvaro-guardian is in neither" "$work/kelvaro.err"; then
      fail "kelvaro did not find its installed guardian"
    fi
  fi
  kill -TERM "$pid" 2>/dev/null
  wait "$pid" 2>/dev/null
  pid=
  [ "$failures" -eq "$before" ] && pass "the installed kelvaro runs with its guardian and shows its icon"
fi

name=package
if [ "$package" = package ] && have dpkg-deb && have dpkg-shlibdeps; then
  if ! cpack --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" \
    >"$work/cpack.log" 2>&1; then
    cat "$work/cpack.log" >&2
    fail "cpack -G DEB failed"
  else
    deb=$(ls "$work"/package/kelvaro_"$version"_*.deb 2>/dev/null | head -1)
    if [ -z "$deb" ]; then
      fail "no kelvaro_${version}_*.deb among: $(ls "$work/package")"
    else
      info=$(dpkg-deb -I "$deb")
      depends=$(sed -n 's/^ Depends: //p' <<<"$info")
      [[ $depends == *libqt6widgets6* && $depends == *libx11-6* ]] ||
        fail "the package's dependencies do not name the runtime libraries: '$depends'"
      [[ $depends != *-dev* ]] || fail "the package depends on a -dev package: $depends"
      grep -qx ' Section: utils' <<<"$info" || fail "the package has no section utils: $info"
      grep -qE '^ Maintainer: .+ <.+>$' <<<"$info" || fail "the package has no maintainer"
      grep -qE '^ Description: .+' <<<"$info" || fail "the package has no description"
      contents=$(dpkg-deb -c "$deb")
      for file in ./usr/bin/kelvaro ./usr/bin/kelvaro-card ./usr/libexec/kelvaro/kelvaro-guardian \
        "./usr/share/applications/$app_id.desktop"; do
        grep -qF " $file" <<<"$contents" || fail "the package does not hold $file"
      done
      pass "$(basename "$deb"): Depends: $depends"
    fi
  fi
fi

name=
if [ "$failures" -eq 0 ] && [ ${#skipped[@]} -gt 0 ]; then
  echo "skipped the checks that need: ${skipped[*]} (not installed; scripts/setup test installs them)"
  exit 77
fi
finish
