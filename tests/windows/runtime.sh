#!/usr/bin/env bash
# The runtime's window, ends and pauses under wine, with the scripted run of
# runtime_probe.exe, driven from the X side as a user and a window manager do.
# Usage: runtime.sh WINE RUNTIME_PROBE_EXE
set -uo pipefail

wine=$1
probe=$2
work=$PWD/runtime.run
rm -rf "$work"
mkdir -p "$work"
source "$(dirname "$0")/wine_checks.sh"
build_x11_window || exit 1

# Generous bounds: the first only catches a window or a run that never comes.
start_up_ms=30000
# An end comes within a few tens of milliseconds; this only has to tell an end
# that comes from one that comes only at the end of the run's 30 s wait, also
# on a loaded machine.
prompt_ms=5000

# The window takes the caption and, once the surface is set, a client area of
# the surface's size: 1 x 1 here, far below the width Windows otherwise keeps
# for a captioned window. (With no window manager, wine's X window is the
# client area.)
BRANTIVO_PROBE_SCRIPT="title:Probe;surface:1,1,8;say:set;wait:30" start "surface size" "$probe"
if wait_for_line set $start_up_ms && x11_window Probe wait; then
  for _ in $(seq 100); do
    size=$(x11_window Probe size)
    [ "$size" == 1x1 ] && break
    sleep 0.05
  done
  expect "the client area takes the surface's size" "$size" 1x1
else
  fail "surface size: the run or its window never came"
fi
stop_program

# A close request, Break, Ctrl+Scroll Lock and Alt+F4 end a waiting run, in
# order: the window stays until the program has ended.
endings=("close request|close" "Break|keys Control_L+Pause" "Ctrl+Scroll Lock|keys Control_L+Scroll_Lock"
  "Alt+F4|keys Alt_L+F4")
for ending in "${endings[@]}"; do
  name=${ending%%|*}
  read -ra action <<<"${ending#*|}"
  BRANTIVO_PROBE_SCRIPT="title:Probe;surface:1,1,8;say:waiting;wait:30;say:not ended" start "$name" "$probe"
  if ! wait_for_line waiting $start_up_ms || ! x11_window Probe wait; then
    stop_program
    fail "$name: the run or its window never came"
    continue
  fi
  sent=$(now_ms)
  watch=$(x11_window -p "$program_pid" Probe "${action[@]}")
  watched=$?
  if ended_within $((prompt_ms - ($(now_ms) - sent))); then
    echo "       $name: the program $watch"
    expect "$name: exit status" "$status" 0
    expect "$name: the run went no further" "$(program_output)" "waiting"
    expect "$name: the window stays until the end" "$watched" 0
  else
    stop_program
    fail "$name: the run went on for more than $prompt_ms ms"
  fi
done

# Pause and Ctrl+Num Lock hold the run until another key; the wait's clock
# runs on meanwhile, so the 3 s wait is over once the 4 s hold ends.
for keys in Pause Control_L+Num_Lock; do
  name="hold with $keys"
  BRANTIVO_PROBE_SCRIPT="title:Probe;surface:1,1,8;say:waiting;wait:3;say:after;end" start "$name" "$probe"
  if ! wait_for_line waiting $start_up_ms || ! x11_window Probe keys "$keys"; then
    stop_program
    fail "$name: the run or its window never came"
    continue
  fi
  sleep 4
  if printed after; then
    fail "$name: the run went on during the hold"
  else
    pass "$name: the run is held"
  fi
  x11_window Probe keys a
  if ended_within $start_up_ms; then
    expect "$name: another key lets the run end, exit status" "$status" 0
    if printed after; then
      pass "$name: the run went on after the key"
    else
      fail "$name: the run never went on"
    fi
  else
    stop_program
    fail "$name: the run never went on after the key"
  fi
done

finish
