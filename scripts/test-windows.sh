#!/usr/bin/env bash
# Runs the Windows checks of a cross build (make windows) under wine, on a
# private Xvfb, with a wine prefix kept in the build directory (made once, in
# about 20 s). One wine session stays up for the whole run, so that the
# clipboard outlives each program as it does on Windows.
# Usage: test-windows.sh [BUILD_DIR]   (default: build-win)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-win}")
work=$build/test-run
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=private-display.sh
source "$root/scripts/private-display.sh"

# Debian keeps wine's 64-bit loader out of PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEPREFIX=$build/wineprefix
export WINEDEBUG=-all
# No .NET or HTML engine: wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="
# wine's per-user files stay in the build directory. ALSA's null device gives
# OpenAL Soft an output device on a machine without a sound card.
export HOME=$build/home
mkdir -p "$HOME"
echo 'pcm.!default { type null }' >"$HOME/.asoundrc"

cleanup() {
  [ -n "${session:-}" ] && exec {session}>&-
  wineserver -k 2>/dev/null || true
  stop_private_display
}
trap cleanup EXIT

start_private_display

if [ ! -f "$WINEPREFIX/system.reg" ]; then
  echo "test-windows: creating the wine prefix (once)"
  started=$SECONDS
  wineboot --init >/dev/null 2>&1
  wineserver -w
  echo "test-windows: wine prefix ready after $((SECONDS - started)) s"
fi
wineserver -p >/dev/null 2>&1
# wine's side of the X clipboard lives in its desktop process, which wine ends
# together with the last Windows program, and the clipboard with it. Windows
# keeps its clipboard for the whole session; a program that waits on its
# standard input for the whole test run keeps the session here.
mkfifo "$work/session"
"$wine" cmd.exe <"$work/session" >/dev/null 2>&1 &
exec {session}>"$work/session"

# Starting the session boots wine's background processes: the desktop,
# services and their helpers. Each keeps the descriptors of the program that
# happened to start it, so one started by a check would hold that check's
# output pipe open and ctest would wait for it until its time limit. They are
# all up, with the session's /dev/null, before the first check runs.
runs_in_prefix() { # runs_in_prefix PATTERN: a process of this prefix matches
  local pid
  for pid in $(pgrep -f "$1"); do
    # A process may end between pgrep and the read: it counts as not there.
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}
session_ready() {
  runs_in_prefix 'system32.cmd\.exe' && runs_in_prefix 'explorer\.exe /desktop' &&
    runs_in_prefix 'services\.exe' && ! runs_in_prefix 'wineboot\.exe'
}
started=$SECONDS
until session_ready; do
  if [ $((SECONDS - started)) -ge 120 ]; then
    echo "test-windows: wine's session did not come up in 120 s" >&2
    exit 1
  fi
  sleep 0.2
done
echo "test-windows: wine session up after $((SECONDS - started)) s"

cd "$build"
ctest --output-on-failure
