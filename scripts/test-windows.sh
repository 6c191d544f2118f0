#!/usr/bin/env bash
# Runs the Windows checks of a cross build (make windows) with ctest under
# wine: one wine session, on a private Xvfb with the build's wine prefix (made
# once, in about 20 s), stays up for the whole run, so that the clipboard
# outlives each program as it does on Windows. ctest runs each check through
# tests/windows/wine_run.sh, which finds the session here.
# Usage: test-windows.sh [BUILD_DIR]   (default: build-win)
set -euo pipefail

root=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "${1:-$root/build-win}")
work=$build/test-run
rm -rf "$work"
mkdir -p "$work"

# shellcheck source=wine-session.sh
source "$root/scripts/wine-session.sh"
trap stop_wine_session EXIT
start_wine_session "$build/wineprefix" "$build/home"
export BRANTIVO_WINE_SESSION=1

cd "$build"
ctest --output-on-failure
