# The Wayland tests' way of starting and waiting, sourced by each test after
# it has set as_user (the user the session runs as, or nothing),
# session_env (the session's environment), leaders (the process groups it
# stops at its end), fail (how it fails) and compositor (the compositor's
# name).

# Starts a program in the background, in a process group of its own that
# the test stops at its end; its output goes to a file, never to ctest's pipe.
started=
compositor_pid=
start() {
  local output=$1
  shift
  setsid "${as_user[@]}" env -i "${session_env[@]}" "$@" >"$output" 2>&1 </dev/null &
  started=$!
  leaders+=("$started")
}

# Waits up to $1 seconds until the rest of the line succeeds; a compositor
# that has exited (compositor_pid, once started) fails the test at once.
wait_for() {
  local end=$((SECONDS + $1))
  shift
  until "$@"; do
    [ -z "$compositor_pid" ] || kill -0 "$compositor_pid" 2>/dev/null || fail "$compositor has exited"
    [ $SECONDS -lt $end ] || return 1
    sleep 0.05
  done
}
