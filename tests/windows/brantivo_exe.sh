#!/usr/bin/env bash
# brantivo.exe from end to end under wine, run as a user runs it: text copied
# in another program (xclip at the X server, or clipboard_owner.exe on the
# Windows side), then the program started.
# Usage: brantivo_exe.sh WINE BRANTIVO_EXE CLIPBOARD_CHECK_EXE CLIPBOARD_OWNER_EXE VERSION
set -uo pipefail

wine=$1
exe=$2
check=$3
owner_program=$4
version=$5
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
# DISPLAY names the test's X server, as it does under wine always and on
# Windows for the users of an X server: a normal run prints nothing all the
# same.
copy_and_run() {
  copy "$2"
  start "$1" "$exe"
  if ended_within $run_limit_ms; then
    expect "$1: exit status" "$status" 0
    expect "$1: nothing on standard error" "$(cat "$work/$1.err")" ""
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

# start_owner ARGUMENT...: clipboard_owner.exe in the background, once it is
# on the clipboard.
start_owner() {
  "$wine" "$owner_program" "$@" >"$work/owner.out" 2>&1 </dev/null &
  owner_pid=$!
  for _ in $(seq 500); do
    grep -q ready "$work/owner.out" && return 0
    sleep 0.02
  done
  return 1
}

stop_owner() {
  kill "$owner_pid" 2>/dev/null
  wait "$owner_pid" 2>/dev/null
}

clipboard_owner_caption() {
  "$wine" "$owner_program" owner 2>/dev/null | tr -d '\r'
}

clipboard_sequence() {
  "$wine" "$owner_program" sequence 2>/dev/null | tr -d '\r'
}

# An owner with delayed rendering that hands its text over only 30 s after
# the request stands for one that never does. Its silence counts as no text
# after a second, so the run ends as one without an id, about two seconds
# after its start, and the clipboard stays the owner's; a close request ends
# the run at once. The bounds only tell such a run from one that waits for
# the owner.
late_limit_ms=10000
prompt_ms=5000
ad_data='{"addocid": "dQw4w9WgXcQ"}'
if start_owner render 30000 text "$ad_data"; then
  start "late renderer" "$exe"
  if ended_within $late_limit_ms; then
    expect "late renderer: exit status" "$status" 0
    expect "late renderer: the clipboard is still the owner's" "$(clipboard_owner_caption)" "late renderer"
  else
    stop_program
    fail "late renderer: still running after $late_limit_ms ms"
  fi
else
  fail "late renderer: the owner did not start"
fi
stop_owner

if start_owner render 30000 text "$ad_data"; then
  start "close while the owner renders" "$exe"
  if x11_window Brantivo wait; then
    sent=$(now_ms)
    watch=$(x11_window -p "$program_pid" Brantivo close)
    if ended_within $((prompt_ms - ($(now_ms) - sent))); then
      echo "       close while the owner renders: the program $watch"
      expect "close while the owner renders: exit status" "$status" 0
      expect "close while the owner renders: the clipboard is still the owner's" \
        "$(clipboard_owner_caption)" "late renderer"
    else
      stop_program
      fail "close while the owner renders: still running $prompt_ms ms after the close"
    fi
  else
    stop_program
    fail "close while the owner renders: the window never came"
  fi
else
  fail "close while the owner renders: the owner did not start"
fi
stop_owner

# A text over 512 MiB counts as no text, and stays on the clipboard. (Under
# wine each copy of it into or out of the clipboard takes a few seconds.)
if start_owner put $(((512 << 20) + 1)); then
  wait "$owner_pid"
  sequence=$(clipboard_sequence)
  start "text over 512 MiB" "$exe"
  if ended_within $run_limit_ms; then
    expect "text over 512 MiB: exit status" "$status" 0
    expect "text over 512 MiB: the clipboard is left as it was" "$(clipboard_sequence)" "$sequence"
  else
    stop_program
    fail "text over 512 MiB: still running after $run_limit_ms ms"
  fi
else
  fail "text over 512 MiB: no such text could be put on the clipboard"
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

# A run whose window cannot be set up ends with status 1, says why in one
# line and leaves the clipboard as it was. A malformed option of the toolkit's
# is refused before anything is done. A display without OpenGL shows only
# when the window is made, after the link was written: the copied text is put
# back.
no_opengl_display() { # the name of the X server without GLX started below, once it listens
  for _ in $(seq 500); do
    [ -s "$work/no-opengl.display" ] && { echo ":$(head -n 1 "$work/no-opengl.display")"; return 0; }
    sleep 0.02
  done
  return 1
}
failed_run() { # failed_run NAME ARGUMENT...
  local name=$1
  shift
  copy "$ad_data"
  start "$name" "$exe" "$@"
  if ended_within $run_limit_ms; then
    expect "$name: exit status" "$status" 1
    expect "$name: one line on standard error" "$(tr -d '\r' <"$work/$name.err" | grep -c .)" 1
    expect "$name: the copied text stays" "$(clipboard)" "$ad_data"
  else
    stop_program
    fail "$name: still running after $run_limit_ms ms"
  fi
}
failed_run "malformed option" -display
Xvfb -displayfd 1 -noreset -nolisten tcp -extension GLX >"$work/no-opengl.display" 2>/dev/null </dev/null &
no_opengl_server=$!
if display=$(no_opengl_display); then
  DISPLAY=$display failed_run "a display without OpenGL"
else
  fail "a display without OpenGL: Xvfb did not start"
fi
kill "$no_opengl_server" 2>/dev/null

finish
