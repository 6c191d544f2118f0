# Shared by the Windows checks that drive programs under wine from the X side;
# sourced. The caller sets $wine (wine's loader) and $work (a scratch folder).

passed=0
failed=0

pass() {
  echo "ok     $1"
  passed=$((passed + 1))
}

fail() {
  echo "FAILED $1"
  failed=$((failed + 1))
}

expect() { # expect NAME GOT EXPECTED
  if [ "$2" == "$3" ]; then
    pass "$1"
  else
    fail "$1: expected '$3', got '$2'"
  fi
}

finish() {
  echo "$passed passed, $failed failed"
  [ "$failed" -eq 0 ]
}

now_ms() {
  date +%s%3N
}

# start NAME PROGRAM [ARGUMENT...]: runs a Windows program in the background,
# its standard output in $work/NAME.out and its standard error in $work/NAME.err.
start() {
  local name=$1
  shift
  "$wine" "$@" >"$work/$name.out" 2>"$work/$name.err" </dev/null &
  program_pid=$!
  program_name=$name
}

# ended_within MS: true once the started program has ended, with its exit
# status in $status; false while it still runs after MS milliseconds. A time
# already spent (MS of 0 or less) is false even for a program that has ended
# meanwhile: it ended too late.
ended_within() {
  [ "$1" -gt 0 ] || return 1
  local deadline=$(($(now_ms) + $1))
  while kill -0 "$program_pid" 2>/dev/null; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.01
  done
  wait "$program_pid"
  status=$?
}

# Ends a program that did not end by itself.
stop_program() {
  kill "$program_pid" 2>/dev/null
  wait "$program_pid" 2>/dev/null
}

# What the started program has printed so far, with the carriage returns of
# Windows' text mode taken out.
program_output() {
  tr -d '\r' <"$work/$program_name.out"
}

# printed LINE: whether the started program has printed LINE.
printed() {
  program_output | grep -qxF "$1"
}

# wait_for_line LINE MS
wait_for_line() {
  local deadline=$(($(now_ms) + $2))
  until printed "$1"; do
    [ "$(now_ms)" -lt "$deadline" ] || return 1
    sleep 0.02
  done
}

# x_copy [TARGET]: what comes on standard input becomes the X clipboard, as if
# copied in an X program. xclip stays in the background to serve it, without
# holding on to the test's output.
x_copy() {
  xclip -selection clipboard ${1:+-t "$1"} -i >/dev/null 2>&1
}

# The helper that acts on a window as a user or a window manager does.
build_x11_window() {
  cc -O2 -o "$work/x11_window" "$(dirname "${BASH_SOURCE[0]}")/x11_window.c" -lX11 -lXtst
}

x11_window() {
  "$work/x11_window" "$@"
}
