#!/usr/bin/env bash
# Brantivo under i3, a tiling window manager, on a private Xvfb: with a window
# of the user's on the screen (xev), Brantivo's window floats, and the user's
# window keeps its size while Brantivo runs (watch_tiling.py watches both).
# The run has no id on the clipboard: the window shows for a second.
#
# Usage: i3_test.sh BRANTIVO
#
# Exit status: 0 passed, 1 failed, 77 skipped (i3 is not installed). Every
# wait is bounded; every process started here is stopped at the end.
set -euo pipefail

brantivo=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x /usr/bin/i3 ]; then
  echo "SKIPPED: /usr/bin/i3 is not installed (Debian package i3-wm; make test-deps installs it)"
  exit 77
fi
for tool in Xvfb xev i3-msg python3; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (make test-deps installs it)"; exit 1; }
done

work=$(mktemp -d /tmp/brantivo-i3.XXXXXX)
# shellcheck source=../../scripts/private-display.sh
. "$here/../../scripts/private-display.sh"
manager=
finish() {
  local status=$?
  [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
  [ -z "${xev:-}" ] || kill "$xev" 2>/dev/null || true
  stop_private_display
  if [ $status -ne 0 ] && [ -f "$work/i3.log" ]; then
    echo "--- i3's log, last 20 lines:"
    tail -n 20 "$work/i3.log"
  fi
  rm -rf "$work"
  exit $status
}
trap finish EXIT

start_private_display
capture_sound_to "$work/sound.wav"

# No bar and no first-run wizard; the IPC socket in the scratch folder.
printf '# i3 config file (v4)\nfont fixed\nipc-socket %s\n' "$work/i3.sock" >"$work/i3.config"
i3 -c "$work/i3.config" >"$work/i3.log" 2>&1 </dev/null &
manager=$!
end=$((SECONDS + 20))
until i3-msg -s "$work/i3.sock" -t get_version >/dev/null 2>&1; do
  [ $SECONDS -lt $end ] || { echo "FAILED: i3 did not start within 20 s"; exit 1; }
  sleep 0.05
done

# The user's window, alone on the workspace: i3 gives it the whole screen.
xev -event structure >"$work/xev.log" 2>&1 </dev/null &
xev=$!

echo "case: Brantivo's window floats, and the window opened before keeps its size"
"$here/watch_tiling.py" --socket "$work/i3.sock" --before-log "$work/xev.log" -- "$brantivo"
echo "PASSED: i3"
