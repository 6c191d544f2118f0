#!/usr/bin/env bash
# Brantivo under openbox, a stacking window manager that honours -iconic, on a
# private Xvfb: started minimised, the window stays unmapped until the user
# opens it, and the run still puts the URL on the clipboard and ends on time.
#
# Usage: openbox_test.sh BRANTIVO
#
# Exit status: 0 passed, 1 failed, 77 skipped (openbox is not installed).
# Every wait is bounded; every process started here is stopped at the end.
set -euo pipefail

brantivo=$1
here=$(cd "$(dirname "$0")" && pwd)

if [ ! -x /usr/bin/openbox ]; then
  echo "SKIPPED: /usr/bin/openbox is not installed (make test-deps installs it)"
  exit 77
fi
for tool in Xvfb xclip xprop xwininfo; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (make test-deps installs it)"; exit 1; }
done

work=$(mktemp -d /tmp/brantivo-openbox.XXXXXX)
# shellcheck source=../../scripts/private-display.sh
. "$here/../../scripts/private-display.sh"
manager=
program=
finish() {
  local status=$?
  [ -z "$program" ] || kill -9 "$program" 2>/dev/null || true
  [ -z "$manager" ] || kill "$manager" 2>/dev/null || true
  stop_private_display
  rm -rf "$work"
  exit $status
}
trap finish EXIT

start_private_display
capture_sound_to "$work/sound.wav"
openbox --sm-disable >"$work/openbox.log" 2>&1 </dev/null &
manager=$!
end=$((SECONDS + 20))
until xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null | grep -q 'window id'; do
  [ $SECONDS -lt $end ] || { echo "FAILED: openbox did not start within 20 s"; exit 1; }
  sleep 0.05
done

url='https://www.youtube.com/watch?v=dQw4w9WgXcQ'
printf '%s' '{"addocid": "dQw4w9WgXcQ"}' | xclip -selection clipboard -i >/dev/null 2>&1
until [ "$(xclip -selection clipboard -o 2>/dev/null)" = '{"addocid": "dQw4w9WgXcQ"}' ]; do sleep 0.05; done

echo "case: started with -iconic, the window stays minimised and the run ends on time with the URL"
start=$SECONDS
"$brantivo" -iconic >"$work/out.log" 2>&1 </dev/null &
program=$!
# The window's WM_STATE tells what the manager made of it: Iconic, never
# Normal, while the run goes on.
states=
while kill -0 "$program" 2>/dev/null && [ $((SECONDS - start)) -lt 20 ]; do
  id=$(xwininfo -root -tree 2>/dev/null | awk '/"Brantivo"/ && !id {id = $1} END {print id}' || true)
  [ -z "$id" ] || states+=" $(xprop -id "$id" WM_STATE 2>/dev/null | awk '/window state/ {print $3}' || true)"
  sleep 0.1
done
if kill -0 "$program" 2>/dev/null; then
  echo "FAILED: the run was still going after 20 s (a two-second run)"
  exit 1
fi
status=0
wait "$program" || status=$?
program=
failed=0
[ "$status" -eq 0 ] || { echo "FAILED: exit status $status"; cat "$work/out.log"; failed=1; }
clipboard=$(xclip -selection clipboard -o 2>/dev/null || true)
[ "$clipboard" = "$url" ] || { echo "FAILED: the clipboard holds '$clipboard'"; failed=1; }
case "$states" in
  *Iconic*) ;;
  *) echo "FAILED: the window was never seen minimised (states seen:${states:- none})"; failed=1 ;;
esac
case "$states" in
  *Normal*) echo "FAILED: the window was shown (states seen:$states)"; failed=1 ;;
esac
[ $failed -eq 0 ] || exit 1
echo "PASSED: openbox, -iconic: status 0 after $((SECONDS - start)) s, the URL on the clipboard, the window minimised throughout"
