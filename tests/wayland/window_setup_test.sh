#!/usr/bin/env bash
# Brantivo's start on a Wayland desktop where something stands in its way
# (an activation token too long for one message, a display that cannot be
# reached or does not answer, a compositor that refuses the window, a lone
# WAYLAND_SOCKET), on a headless sway without Xwayland, so that there is no X
# display to fall back on. A failed run changes nothing: the clipboard keeps
# the copied text.
#
# Usage: window_setup_test.sh BRANTIVO
# Exit status: 0 passed, 1 failed, 77 skipped (sway is not installed).
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 BRANTIVO" >&2; exit 2; }
here=$(cd "$(dirname "$0")" && pwd)
if [ ! -x /usr/bin/sway ]; then
  echo "SKIPPED: sway is not installed"
  exit 77
fi
for tool in wl-copy wl-paste setpriv python3; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (make test-deps installs it)"; exit 1; }
done

work=$(mktemp -d /tmp/brantivo-setup.XXXXXX)
chmod 755 "$work"
run=$work/run
mkdir -m 700 "$run"
leaders=()
failed=
finish() {
  local status=$?
  local leader
  # (sway may be stopped, by the case of a compositor that does not answer.)
  for leader in "${leaders[@]}"; do kill -CONT -- "-$leader" 2>/dev/null || true; done
  stop_started 0
  [ $status -eq 0 ] || { echo "--- sway's log, last 20 lines:"; tail -n 20 "$log" 2>/dev/null || true; }
  rm -rf "$work"
  exit $status
}
trap finish EXIT

# The user the session runs as, fail, start and wait_for, the compositor's
# start, and the Wayland clipboard's text.
test_name="window setup on sway"
compositor=sway with_x= log=$work/sway.log
. "$here/session.sh"
[ ${#as_user[@]} -eq 0 ] || chown "$user:" "$run"
cp "$1" "$work/brantivo"
cp "$here/refusing_proxy.py" "$here/wayland_proxy.py" "$work/"
# No sound device: the runs are silent, and the tone is not what is tested.
session_env=(HOME="$run" XDG_RUNTIME_DIR="$run" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8 ALSOFT_DRIVERS=null)

# sway without Xwayland.
start_compositor
compositor_started || fail "$gpu_wanted"
wayland_display=$(compositor_env WAYLAND_DISPLAY)
session_env+=(WAYLAND_DISPLAY="$wayland_display")
echo "sway: WAYLAND_DISPLAY=$wayland_display, no X display"

# The advertisement data at its shortest; the link made of it is session.sh's
# url.
ad="{\"addocid\": \"$id\"}"

# check WHAT STATUS CLIPBOARD LINE_PATTERN: the last run's status, the
# clipboard after it, and its standard error: empty, or one line that holds
# the extended regular expression.
status=0
check() {
  local what=$1 want_status=$2 want_clipboard=$3 pattern=$4 why=
  local output seen
  output=$(cat "$work/stderr")
  seen=$(wayland_text)
  [ "$status" -eq "$want_status" ] || why+=" status $status, expected $want_status;"
  [ "$seen" = "$want_clipboard" ] || why+=" the clipboard holds '$seen', expected '$want_clipboard';"
  if [ -z "$pattern" ]; then
    [ -z "$output" ] || why+=" it wrote '$output', expected nothing;"
  else
    [ "$(printf '%s\n' "$output" | wc -l)" -eq 1 ] && grep -Eq -- "$pattern" <<<"$output" ||
      why+=" it wrote '$output', expected one line matching '$pattern';"
  fi
  if [ -n "$why" ]; then
    echo "FAILED: $what:$why"
    failed=yes
  else
    echo "passed: $what (status $status${output:+: $output})"
  fi
}
# brantivo [NAME=VALUE...]: one run, as the user starts it, with the
# variables changed.
brantivo() {
  status=0
  in_session "$@" timeout 20 "$work/brantivo" </dev/null >/dev/null 2>"$work/stderr" || status=$?
}

# A token for one message is taken; one that cannot be sent is dropped, and
# the run goes on and writes the link.
for length in 4000 4079 4080 5000 100000; do
  wayland_copy "$ad"
  brantivo XDG_ACTIVATION_TOKEN="$(head -c "$length" /dev/zero | tr '\0' t)"
  check "an activation token of $length bytes" 0 "$url" ""
done

# A display that cannot be reached (no socket, a socket nobody listens on) or
# a compositor that does not answer (sway stopped for the run): status 1, one
# line naming the Wayland display and that no X display is there.
wayland_copy "$ad"
brantivo WAYLAND_DISPLAY=wayland-nonexistent
check "a Wayland display without a socket" 1 "$ad" \
  "Wayland display 'wayland-nonexistent'.*no X display"
python3 -c 'import socket, sys; socket.socket(socket.AF_UNIX).bind(sys.argv[1])' "$run/wayland-dead"
[ ${#as_user[@]} -eq 0 ] || chown "$user:" "$run/wayland-dead"
brantivo WAYLAND_DISPLAY=wayland-dead
check "a Wayland socket nobody listens on" 1 "$ad" "Wayland display 'wayland-dead'.*no X display"
kill -STOP "$compositor_pid"
brantivo
kill -CONT "$compositor_pid"
check "a compositor that does not answer" 1 "$ad" "Wayland display '$wayland_display' did not answer.*no X display"

# A compositor that refuses the window (refusing_proxy.py, between Brantivo
# and sway, answers the toplevel with a protocol error): status 1, the user's
# text back on the clipboard, one line with the compositor's reason.
reason="no window wanted here"
start "$work/proxy.log" python3 "$work/refusing_proxy.py" "$run/wayland-refusing" "$run/$wayland_display" "$reason"
wait_for 10 grep -q ready "$work/proxy.log" || fail "the proxy did not start: $(cat "$work/proxy.log")"
wayland_copy "$ad"
brantivo WAYLAND_DISPLAY=wayland-refusing
check "a compositor that refuses the window" 1 "$ad" "refused the window.*$reason"
grep -q refused "$work/proxy.log" || { echo "FAILED: the proxy refused no window"; failed=yes; }

# WAYLAND_SOCKET alone: the launcher's one socket, connected to sway, handed
# over as descriptor 3. Status 1, one line naming it.
wayland_copy "$ad"
status=0
in_session python3 -c '
import os, socket, sys
s = socket.socket(socket.AF_UNIX)
s.connect(sys.argv[1])
os.dup2(s.fileno(), 3)
os.environ.pop("WAYLAND_DISPLAY")
os.environ["WAYLAND_SOCKET"] = "3"
os.execv(sys.argv[2], [sys.argv[2]])' "$run/$wayland_display" "$work/brantivo" </dev/null >/dev/null 2>"$work/stderr" ||
  status=$?
check "WAYLAND_SOCKET without WAYLAND_DISPLAY" 1 "$ad" "WAYLAND_SOCKET"

[ -z "$failed" ] || exit 1
echo "all passed"
