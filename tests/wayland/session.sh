# The Wayland tests' session: the user it runs as, and the ways of starting
# and waiting. Sourced by each test once it has set fail (how it fails); its
# calls use session_env (the session's environment), leaders (the process
# groups the test stops at its end) and compositor (the compositor's name).

# Xwayland admits only clients of its own user, and sway refuses to run as
# root: as root, the compositor and every client run as an unprivileged user.
as_user=()
if [ "$(id -u)" -eq 0 ]; then
  user=brantivo-test
  # (Tests running side by side may race to create it: one of them wins.)
  id -u "$user" >/dev/null 2>&1 ||
    useradd --system --no-create-home --home-dir /nonexistent --shell /usr/sbin/nologin "$user" 2>/dev/null ||
    id -u "$user" >/dev/null || fail "cannot create the user $user"
  # It needs a passwd entry: Xwayland admits only clients of its own user.
  as_user=(setpriv --reuid="$user" --regid="$(id -g "$user")" --clear-groups)
fi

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
