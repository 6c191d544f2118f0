#!/usr/bin/env bash
# A display without OpenGL shows only when brantivo.exe makes its window,
# after the link was written: the run ends with status 1 and one line, and
# the copied text is put back. Only wine has such a display: an X server
# without GLX, started here, which brantivo.exe alone is sent to.
# Usage: no_opengl_display.sh WINE BRANTIVO_EXE_CHECK BRANTIVO_EXE
set -uo pipefail

wine=$1
check=$2
exe=$3
work=$(mktemp -d)
Xvfb -displayfd 3 -noreset -nolisten tcp -extension GLX 3>"$work/display" >/dev/null 2>&1 </dev/null &
server=$!
trap 'kill $server 2>/dev/null; rm -rf "$work"' EXIT
for _ in $(seq 500); do
  [ -s "$work/display" ] && break
  sleep 0.02
done
if [ ! -s "$work/display" ]; then
  echo "FAILED a display without OpenGL: Xvfb did not start"
  exit 1
fi
DISPLAY=:$(head -n 1 "$work/display") "$wine" "$check" "Z:${exe//\//\\}" failed-run "a display without OpenGL"
