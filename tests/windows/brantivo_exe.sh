#!/usr/bin/env bash
# brantivo.exe from end to end under wine, run as a user runs it: text copied
# in another program (xclip at the X server), then the program started.
# Usage: brantivo_exe.sh WINE BRANTIVO_EXE CLIPBOARD_CHECK_EXE VERSION
set -uo pipefail

wine=$1
exe=$2
check=$3
version=$4
work=$PWD/brantivo_exe.run
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/wine_checks.sh"
build_x11_window || exit 1

copy() {
  printf %s "$1" | x_copy
}

clipboard() {
  "$wine" "$check" read 2>/dev/null
}

# Generous: only a run that never ends fails on it.
run_limit_ms=30000

# copy_and_run NAME COPIED EXPECTED-CLIPBOARD
copy_and_run() {
  copy "$2"
  start "$1" "$exe"
  if ended_within $run_limit_ms; then
    expect "$1: exit status" "$status" 0
  else
    stop_program
    fail "$1: still running after $run_limit_ms ms"
  fi
  expect "$1: clipboard afterwards" "$(clipboard)" "$3"
}

copy_and_run "advertisement data" '{"addocid": "dQw4w9WgXcQ", "title": "An ad"}' \
  "https://www.youtube.com/watch?v=dQw4w9WgXcQ"
copy_and_run "text without the key" "just some text" "just some text"

# The window's close button, as a window manager passes it on.
copy '{"addocid": "dQw4w9WgXcQ"}'
start "close request" "$exe"
if x11_window Brantivo close && ended_within $run_limit_ms; then
  expect "close request: exit status" "$status" 0
else
  stop_program
  fail "close request: the window never came or the program did not end"
fi

# --version and --help answer at once on standard output, which a program
# of the Windows subsystem has only when it is redirected, as here.
start "version" "$exe" --version
if ended_within $run_limit_ms; then
  expect "--version: exit status" "$status" 0
  expect "--version: output" "$(program_output)" "brantivo $version"
else
  stop_program
  fail "--version: still running after $run_limit_ms ms"
fi
start "help" "$exe" --help
if ended_within $run_limit_ms; then
  expect "--help: exit status" "$status" 0
  expect "--help: first line" "$(program_output | head -1)" "Usage: brantivo [TOOLKIT OPTION]..."
else
  stop_program
  fail "--help: still running after $run_limit_ms ms"
fi

# The toolkit rejects a malformed option of its own with one line and status 1.
start "malformed option" "$exe" -display
if ended_within $run_limit_ms; then
  expect "malformed option: exit status" "$status" 1
  expect "malformed option: one line on standard error" \
    "$(grep -c 'freeglut' "$work/malformed option.err")" 1
else
  stop_program
  fail "malformed option: still running after $run_limit_ms ms"
fi

finish
