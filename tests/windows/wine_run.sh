#!/usr/bin/env bash
# ctest's emulator for the Windows checks of a cross build: runs one under
# wine, with what only wine needs.
# Usage: wine_run.sh BUILD_DIR PROGRAM.exe [ARGUMENT...]
#        wine_run.sh BUILD_DIR --host SCRIPT [ARGUMENT...]
#          a script of the checks that drives wine from the X side; it gets
#          wine's loader as its first argument
set -uo pipefail

build=$1
shift
root=$(cd "$(dirname "$0")/../.." && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

# scripts/test-windows.sh starts one wine session for the whole ctest run and
# says so in BRANTIVO_WINE_SESSION; a check run without it (ctest -R NAME in
# the build tree) gets a session of its own, with the build's wine prefix.
if [ -n "${BRANTIVO_WINE_SESSION:-}" ]; then
  wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
else
  # shellcheck source=../../scripts/wine-session.sh
  source "$root/scripts/wine-session.sh"
  trap 'stop_wine_session; rm -rf "$work"' EXIT
  start_wine_session "$build/wineprefix" "$build/home" >"$work/session.log" 2>&1 || {
    cat "$work/session.log"
    exit 1
  }
fi

if [ "$1" == --host ]; then
  shift
  command=(bash "$1" "$wine" "${@:2}")
else
  # A Windows program's arguments that are paths of this machine become the
  # paths that wine shows it (Z: is wine's drive for /).
  command=("$wine" "$1")
  for argument in "${@:2}"; do
    if [[ $argument == /* && -e $argument ]]; then
      argument="Z:${argument//\//\\}"
    fi
    command+=("$argument")
  done
fi
# The output goes through a file, printed once the check has ended: a
# background process that the check starts by accident (a wine helper, say)
# inherits the file, not ctest's pipe, so it cannot keep ctest waiting after
# the check itself has ended.
"${command[@]}" >"$work/output" 2>&1 </dev/null
status=$?
cat "$work/output"
exit $status
