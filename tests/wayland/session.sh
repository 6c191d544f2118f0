# The Wayland and desktop tests' session: the user it runs as, its
# environment, and the ways of failing, starting, stopping and waiting.
# Sourced by each test once it has set work (its scratch folder) and
# test_name (what its failures are reported under); its calls use run (the
# session's home and runtime directory), session_env (the session's
# environment), leaders (the process groups the test stops at its end) and
# compositor (the compositor's name).
session_dir=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)

# A failure says why on standard error, which reaches the test's output also
# from inside a command substitution (whose standard output is the
# variable's), and in $work/why, which the case's verdict quotes; failure
# keeps it for the test's summary.
fail() {
  failure=$*
  echo "FAILED ($test_name): $*" >&2
  printf '%s\n' "$*" >>"$work/why"
  exit 1
}

# Stops the process groups started from the index $1 of leaders on.
stop_started() {
  local first=$1 leader
  local stopping=("${leaders[@]:first}")
  for leader in "${stopping[@]}"; do kill -TERM -- "-$leader" 2>/dev/null || true; done
  # Compositors take a moment to go; whatever is left after 3 s is killed.
  local end=$((SECONDS + 3))
  for leader in "${stopping[@]}"; do
    while kill -0 -- "-$leader" 2>/dev/null && [ $SECONDS -lt $end ]; do sleep 0.05; done
    kill -KILL -- "-$leader" 2>/dev/null || true
  done
  leaders=("${leaders[@]:0:first}")
}

# Runs a test's case, the function BODY, in a subshell of its own, with
# set -e: a failure ends the case, the processes it started stop with it,
# and the next case runs. Where the case said nothing in $work/why, the line
# that failed is written there. Its verdict goes into verdicts, a failure is
# counted in failures, and its status is left in case_status.
run_case() { # TITLE BODY
  echo "case: $1"
  rm -f "$work/why"
  set +e
  (
    set -eE
    first=${#leaders[@]}
    trap 'stop_started "$first"' EXIT
    trap 'status=$?; [ -s "$work/why" ] || echo "line $LINENO: \"$BASH_COMMAND\" ended with status $status" >>"$work/why"' ERR
    "$2"
  )
  case_status=$?
  set -e
  if [ $case_status -eq 0 ]; then
    verdicts+=("pass: $1")
  else
    verdicts+=("FAIL: $1 ($(head -n 1 "$work/why" 2>/dev/null || echo "status $case_status"))")
    failures=$((failures + 1))
  fi
}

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

# The session's environment as its programs see it. Brantivo's sound goes to
# a file (OpenAL Soft's wave backend, with the tests' own settings), which
# tone_report reads. A test adds its own variables to it.
set_session_env() {
  cp "$session_dir/../support/sound_capture.conf" "$work/alsoft.conf"
  chmod 644 "$work/alsoft.conf"
  session_env=(HOME="$run" XDG_RUNTIME_DIR="$run" PATH=/usr/local/bin:/usr/bin:/bin LANG=C.UTF-8
    ALSOFT_CONF="$work/alsoft.conf" ALSOFT_DRIVERS=wave BRANTIVO_SOUND_CAPTURE="$run/sound.wav")
}
# Runs a program as that user in the session's environment.
in_session() { "${as_user[@]}" env -i "${session_env[@]}" "$@"; }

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

# Starts a D-Bus daemon, the session's or the system's (CONFIG: --session, or
# --config-file=...), listening on ADDRESS; it prints its address once it
# listens.
start_bus() { # session|system ADDRESS CONFIG
  local log=$work/$1-bus.log
  start "$log" dbus-daemon "$3" --nofork --nopidfile --print-address=1 --address="$2"
  wait_for 10 grep -q unix: "$log" || fail "the $1 bus did not start: $(cat "$log")"
}

# Starts an Xvfb of the test's own; its display's name goes to outer_display.
start_xvfb() {
  # Xvfb writes its display's number once it listens.
  start "$work/xvfb.display" Xvfb -displayfd 1 -noreset -screen 0 1024x768x24 -nolisten tcp
  wait_for 20 grep -qE '^[0-9]+$' "$work/xvfb.display" || fail "Xvfb did not start: $(cat "$work/xvfb.display")"
  outer_display=:$(grep -m 1 -xE '[0-9]+' "$work/xvfb.display")
}

# --- Keys and the clipboard -----------------------------------------------------

# The kernel's code of a key (linux/input-event-codes.h), as KWin's fake
# input and mutter's remote desktop take it; the key named in lower case or
# as xkbcommon names it: ctrl, super, b, 7, f9 or F9, Scroll_Lock. The
# letters go by the rows of a keyboard, each row's codes in a run.
evdev_code() {
  local name=${1,,} row first
  case $name in
    ctrl) echo 29 ;; shift) echo 42 ;; alt) echo 56 ;; super) echo 125 ;;
    0) echo 11 ;; [1-9]) echo $((name + 1)) ;;
    f[1-9] | f10) echo $((58 + ${name#f})) ;; f11) echo 87 ;; f12) echo 88 ;;
    pause) echo 119 ;; scroll_lock) echo 70 ;; num_lock) echo 69 ;;
    [a-z])
      for row in 16:qwertyuiop 30:asdfghjkl 44:zxcvbnm; do
        first=${row%%:*} row=${row#*:}
        case $row in *"$name"*) row=${row%%"$name"*}; echo $((first + ${#row})); return ;; esac
      done
      ;;
    *) fail "no key code for $1" ;;
  esac
}
# The codes of keys held together, joined by "+" (Super+Alt+B,
# ctrl+Scroll_Lock), in codes.
evdev_codes() {
  local keys key
  IFS=+ read -ra keys <<<"$1"
  codes=()
  for key in "${keys[@]}"; do codes+=("$(evdev_code "$key")"); done
}

# The compositor's clipboard as a Wayland program uses it. (Zero bytes are
# dropped here, as the shell would drop them; a case that copies one
# compares with cmp.)
wayland_text() { in_session timeout 5 wl-paste --no-newline </dev/null 2>/dev/null | tr -d '\000' || true; }
wayland_text_is() { [ "$(wayland_text)" = "$1" ]; }
# wl-copy serves the text from a background process of its own, which keeps
# standard output open: nothing of it may reach a pipe we wait on.
wayland_copy() {
  in_session timeout 10 wl-copy --type 'text/plain;charset=utf-8' -- "$1" </dev/null >/dev/null 2>&1 || fail "wl-copy failed"
  wait_for 10 wayland_text_is "$1" || fail "wl-paste does not see what wl-copy copied: '$(wayland_text)'"
}

# Advertisement data as the tests copy it (WHERE: what its video field
# says), and the URL Brantivo makes of it.
id=dQw4w9WgXcQ
url="https://www.youtube.com/watch?v=$id"
ad_text() { printf '{\n  "video": "%s",\n  "addocid": "%s",\n  "cpn": "x"\n}' "$1" "$id"; }

# --- Compositors ----------------------------------------------------------------

# Starts the compositor (compositor: sway, kwin, mutter, labwc, wayfire,
# weston, cage, phoc or hyprland) headless, with Xwayland where with_x is
# set, as the session's user; its log goes to $log. Each compositor starts a
# program of ours once it is ready; that program writes the environment it
# was given, with the compositor's display names, to $run/env.txt (mutter,
# phoc and cage end when their program does: that one stays until the test
# ends). kwin and mutter get a private session bus where session_env names
# none; weston, phoc and cage (outer_x set) an Xvfb of their own
# (outer_display). A test may give sway and Hyprland the config they read
# (sway_config, hyprland_config: the compositor's lines are added to it) and
# labwc its arguments (labwc_arguments). Sets compositor_pid.
start_compositor() {
  report_script="env > $run/env.tmp && mv $run/env.tmp $run/env.txt"
  report="sh -c '$report_script'"
  bus=unix:path=$run/bus
  outer_display=
  [ -z "${outer_x:-}" ] || start_xvfb
  case $compositor in
    sway)
      # sway starts Xwayland on the first X11 client's connection.
      printf 'xwayland %s\nexec %s\n' "$([ -n "$with_x" ] && echo enable || echo disable)" "$report" >>"${sway_config:=$work/sway.config}"
      start "$log" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        sway --config "$sway_config"
      ;;
    labwc)
      # labwc starts Xwayland on the first X11 client's connection, and names
      # its display to the programs it starts before that. Without Xwayland:
      # its binary is hidden, as on a system that does not install it.
      hide_xwayland=()
      [ -n "$with_x" ] || hide_xwayland=(WLR_XWAYLAND=/nonexistent/Xwayland)
      if [ -z "${labwc_arguments+set}" ]; then
        mkdir "$work/labwc"
        labwc_arguments=(--config-dir "$work/labwc")
      fi
      start "$log" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman "${hide_xwayland[@]}" \
        labwc "${labwc_arguments[@]}" --startup "$report"
      ;;
    cage)
      # cage shows one program's windows. It starts Xwayland on the first X11 client's connection; without
      # Xwayland its binary is hidden, as for labwc.
      hide_xwayland=()
      [ -n "$with_x" ] || hide_xwayland=(WLR_XWAYLAND=/nonexistent/Xwayland)
      start "$log" WLR_BACKENDS=x11 DISPLAY="$outer_display" WLR_RENDERER=pixman "${hide_xwayland[@]}" \
        cage -- sh -c "$report_script; exec sleep 1000"
      ;;
    phoc)
      printf '[core]\nxwayland=%s\n' "$([ -n "$with_x" ] && echo true || echo false)" >"$work/phoc.ini"
      start "$log" WLR_BACKENDS=x11 DISPLAY="$outer_display" WLR_RENDERER=pixman \
        phoc --config "$work/phoc.ini" --exec "sh -c '$report_script; exec sleep 1000'"
      ;;
    wayfire)
      # (Older wayfire lists its windows itself, newer in the plugin named.)
      printf '[core]\nplugins = autostart foreign-toplevel\nxwayland = %s\n[autostart]\nreport = %s\n' \
        "$([ -n "$with_x" ] && echo true || echo false)" "$report" >"$work/wayfire.ini"
      start "$log" WLR_BACKENDS=headless WLR_LIBINPUT_NO_DEVICES=1 WLR_RENDERER=pixman \
        wayfire --config "$work/wayfire.ini"
      ;;
    hyprland)
      printf 'exec-once = %s\nxwayland {\n  enabled = %s\n}\ndebug {\n  disable_logs = false\n  enable_stdout_logs = true\n}\n' \
        "$report" "$([ -n "$with_x" ] && echo true || echo false)" >>"${hyprland_config:=$work/hyprland.conf}"
      # Mesa's software renderer, for want of a GPU.
      start "$log" LIBGL_ALWAYS_SOFTWARE=1 Hyprland --config "$hyprland_config"
      ;;
    weston)
      # weston starts the autolaunch program once it is ready, and Xwayland
      # with its module only.
      weston_xwayland=()
      [ -z "$with_x" ] || weston_xwayland=(--xwayland)
      printf '[autolaunch]\npath=%s\n' "$work/report.sh" >"$work/weston.ini"
      printf '#!/bin/sh\n%s\nexec sleep 1000\n' "$report_script" >"$work/report.sh"
      chmod 755 "$work/report.sh"
      start "$log" DISPLAY="$outer_display" weston --backend=x11-backend.so --use-pixman --socket="brantivo-$$" \
        --config="$work/weston.ini" "${weston_xwayland[@]}"
      ;;
    kwin | mutter)
      # Both want a session bus; a private one stops with the test (where
      # the test has none of its own). It prints its address once it listens.
      if ! printf '%s\n' "${session_env[@]}" | grep -q '^DBUS_SESSION_BUS_ADDRESS='; then
        start_bus session "$bus" --session
        session_env+=(DBUS_SESSION_BUS_ADDRESS="$bus")
      fi
      if [ "$compositor" = kwin ]; then
        # KWin offers its fake input protocol only to a program whose launcher
        # entry asks for it.
        mkdir -p "$run/.local/share/applications"
        printf '[Desktop Entry]\nType=Application\nName=Brantivo test keys\nExec=%s\nNoDisplay=true\nX-KDE-Wayland-Interfaces=org_kde_kwin_fake_input\n' \
          "$work/kwin_keys" >"$run/.local/share/applications/brantivo-test-keys.desktop"
        [ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$run/.local"
        # /usr/bin/kwin_wayland carries a file capability (cap_sys_resource),
        # whose exec fails where a container withholds it; a plain copy runs.
        cp /usr/bin/kwin_wayland "$work/kwin_wayland"
        kwin_xwayland=()
        [ -z "$with_x" ] || kwin_xwayland=(--xwayland)
        start "$log" "$work/kwin_wayland" --virtual "${kwin_xwayland[@]}" --socket "brantivo-$$" "$report"
      else
        mutter_x11=()
        [ -n "$with_x" ] || mutter_x11=(--no-x11)
        start "$log" mutter --headless --wayland "${mutter_x11[@]}" --virtual-monitor 1024x768 --wayland-display="brantivo-$$" \
          -- sh -c "$report_script; exec sleep 1000"
      fi
      ;;
  esac
  compositor_pid=$started
}

# Waits until the compositor has started its first program; where it ended
# at its start for want of a GPU's render node, on a machine that has none,
# returns 77 with why in gpu_wanted. Fails otherwise.
gpu_wanted=
compositor_started() {
  local starting_pid=$compositor_pid said
  started_or_ended() { test -s "$run/env.txt" || ! kill -0 "$starting_pid" 2>/dev/null; }
  (compositor_pid= wait_for 60 started_or_ended) || fail "$compositor did not start its first program within 60 s"
  if [ ! -s "$run/env.txt" ] && ! compgen -G '/dev/dri/renderD*' >/dev/null && grep -qiE 'DRM|GPU|allocator' "$log"; then
    # (The log's last word on it, without its colours.)
    said=$(grep -iE 'DRM|GPU|allocator' "$log" | tail -n 1 | sed 's/\x1b\[[0-9;]*m//g' | cut -c1-120)
    gpu_wanted="$compositor needs a GPU (a DRM render node), and this machine has none: $said"
    return 77
  fi
  wait_for 1 test -s "$run/env.txt" || fail "$compositor ended before it started its first program"
}
# A variable of the environment the compositor gave its first program.
compositor_env() { sed -n "s/^$1=//p" "$run/env.txt"; }
