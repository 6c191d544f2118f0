#!/usr/bin/env bash
# Brantivo on a real Wayland desktop: the compositor is started headless here,
# on a runtime directory of its own, with Xwayland or without it; wl-copy and
# wl-paste (Wayland programs, as a browser on Wayland is) and, with Xwayland,
# xclip (an X11 program) are the other programs at the clipboard, and
# Brantivo runs as the user runs it.
#
# Usage: compositor_test.sh sway|kwin|mutter|labwc|wayfire|weston|cage|phoc|hyprland
#          with-xwayland|without-xwayland BRANTIVO CLIPBOARD_WRITER SILENT_OWNER TONE_REPORT
# Exit status: 0 passed, 1 failed, 77 skipped (see the skips below).
set -euo pipefail

usage="usage: $0 sway|kwin|mutter|labwc|wayfire|weston|cage|phoc|hyprland with-xwayland|without-xwayland BRANTIVO CLIPBOARD_WRITER SILENT_OWNER TONE_REPORT"
[ $# -eq 6 ] || { echo "$usage" >&2; exit 2; }
compositor=$1
writer=$4
silent_owner=$5
tone_report=$6
brantivo=$3
# kwin_keys, toplevel_list, wlr_toplevels, endless_owner, stalling_reader and
# reader_on_demand are found beside SILENT_OWNER.
tools=$(dirname "$silent_owner")
here=$(cd "$(dirname "$0")" && pwd)

# Each compositor's binary, and how the test finds Brantivo's window
# (window_list), types keys (keyboard) and has the compositor close the
# window (closer). wtype and wlr_toplevels need the compositor's protocols:
# where it does not offer them (the first cage), those cases do not run.
# The keys come from a virtual keyboard: wtype's where the compositor offers
# one; KWin offers none, and kwin_keys types through its fake input protocol
# instead; on weston and cage xdotool types on the keyboard of the Xvfb they
# run in (below); mutter offers none, and the cases with keys do not run
# there. Brantivo's own window is looked up in the compositor's own list of
# windows: sway's layout tree, a KWin script, labwc's
# ext_foreign_toplevel_list (toplevel_list), the wlr foreign toplevel list
# (wlr_toplevels) of phoc, wayfire and Hyprland; its X window (mutter,
# weston, cage) among Xwayland's. The tone is read from the capture of OpenAL
# Soft's wave backend (TONE_REPORT).
case $compositor in
  sway) binary=/usr/bin/sway package=sway window_list=sway keyboard=wtype closer=sway ;;
  kwin) binary=/usr/bin/kwin_wayland package=kwin-wayland window_list=kwin keyboard=kwin_keys closer=kwin ;;
  mutter) binary=/usr/bin/mutter package=mutter window_list=x11 keyboard= closer= ;;
  labwc) binary=/usr/bin/labwc package=labwc window_list=toplevel_list keyboard=wtype closer=alt+F4 ;;
  weston) binary=/usr/bin/weston package=weston window_list=x11 keyboard=xdotool closer= ;;
  wayfire | phoc) binary=/usr/bin/$compositor package=$compositor window_list=wlr_toplevels keyboard=wtype closer=wlr_toplevels ;;
  cage) binary=/usr/bin/cage package=cage window_list=x11 keyboard=xdotool closer=wlr_toplevels ;;
  hyprland) binary=/usr/bin/Hyprland package=hyprland window_list=wlr_toplevels keyboard=wtype closer=wlr_toplevels ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
# weston keeps the clipboard's text when wl-copy --clear asks it to drop it:
# the test has no way there to an empty clipboard.
clearable=yes
[ "$compositor" != weston ] || clearable=
case $2 in
  with-xwayland) with_x=yes setup=$compositor ;;
  without-xwayland) with_x= setup="$compositor without Xwayland" ;;
  *) echo "$usage" >&2; exit 2 ;;
esac
# sway, KWin, labwc, wayfire, phoc and Hyprland offer a data-control protocol
# (ext, wlr or both): Brantivo's window and clipboard are then the
# compositor's own, and it opens no X connection, whether Xwayland is there
# or not. mutter, weston and cage offer none: Brantivo uses X11 there,
# through Xwayland, and without Xwayland it cannot run, and says so and
# changes nothing. sway, KWin, labwc and cage pass the clipboard between
# Wayland and X11 only while an Xwayland window has the keyboard focus, as it
# has when a person pastes into an X11 program: the X11 peers there run while
# an xev window holds the focus.
native=yes
case $compositor in
  mutter | weston | cage) native= ;;
esac
# Where BRANTIVO_WAYLAND_REPORT names a file, the summary of the end (the
# compositor's version, the data-control protocols it offered, the one
# Brantivo bound, and each case's verdict) is added to it as one tab-separated
# line (scripts/test-current-desktops.sh makes its table from it).
report_line() {
  [ -z "${BRANTIVO_WAYLAND_REPORT:-}" ] || printf '%s\n' "$(IFS=$'\t'; echo "$*")" >>"$BRANTIVO_WAYLAND_REPORT"
}
# The test is skipped when the compositor is not installed, or when it ended
# at its start for want of a GPU on a machine that has no DRM render node.
if [ ! -x "$binary" ]; then
  # (labwc is not in Debian 12: make test-current-desktops runs it.)
  echo "SKIPPED: $binary is not installed (Debian package $package)"
  report_line "$setup" "not installed" - - - skipped
  exit 77
fi
version=$(dpkg-query -W -f='${Version}' "$package" 2>/dev/null || echo unknown)
xwayland_version=-
[ -z "$with_x" ] || xwayland_version=$(dpkg-query -W -f='${Version}' xwayland 2>/dev/null || echo unknown)
needed=(wl-copy wl-paste dbus-daemon setpriv python3 ss)
[ -z "$with_x" ] || needed+=(Xwayland xclip xev)
[ "$keyboard" != wtype ] || needed+=(wtype)
# weston's headless backend, and phoc's without Xwayland, give their clients
# no seat (they have no input device), and cage's a seat without a keyboard:
# no program can use the clipboard there (wl-copy: "Missing a seat"; a
# program without data-control needs the keyboard's focus). Those three run
# on their X11 backend, in a private Xvfb, whose keyboard is then the seat's;
# xdotool types on it into weston and cage (the first cage offers no virtual
# keyboard).
outer_x=
case $compositor in
  weston | phoc | cage) outer_x=yes needed+=(Xvfb xdotool) ;;
esac
[ "$window_list" != x11 ] || [ -z "$with_x" ] || needed+=(xdotool)
for tool in "${needed[@]}"; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (make test-deps installs it)"; exit 1; }
done
if [ "$compositor" = kwin ] && [ ! -x "$tools/kwin_keys" ]; then
  echo "FAILED: $tools/kwin_keys was not built"
  exit 1
fi
if [ "$window_list" = toplevel_list ] && [ ! -x "$tools/toplevel_list" ]; then
  echo "FAILED: $tools/toplevel_list was not built (it needs wayland-protocols 1.34 or later)"
  exit 1
fi

work=$(mktemp -d /tmp/brantivo-$compositor.XXXXXX)
chmod 755 "$work"
log=$work/compositor.log
leaders=() # process groups started here
failure=  # why the test failed before its cases ran
reported= # whether the summary has been added to BRANTIVO_WAYLAND_REPORT

finish() {
  local status=$?
  stop_started 0
  [ $status -eq 0 ] || [ -n "$reported" ] ||
    report_line "$setup" "$version" "$xwayland_version" - - "did not start" "$failure"
  if [ $status -ne 0 ] && [ -f "$log" ]; then
    echo "--- $compositor's log, last 40 lines:"
    tail -n 40 "$log"
  fi
  rm -rf "$work"
  exit $status
}
trap finish EXIT

# The user the session runs as (as root, an unprivileged one), its
# environment, fail, start and wait_for.
test_name=$setup
. "$here/session.sh"
run=$work/run
mkdir -m 700 "$run"
# The programs under test are copied where that user may run them.
cp "$brantivo" "$work/brantivo"
cp "$writer" "$work/clipboard_writer"
cp "$silent_owner" "$work/silent_owner"
cp "$here/remote_keyboard.py" "$work/remote_keyboard.py"
[ "$compositor" != kwin ] || cp "$tools/kwin_keys" "$work/kwin_keys"
case $window_list in
  toplevel_list | wlr_toplevels) cp "$tools/$window_list" "$work/$window_list" ;;
esac
[ "$closer" != wlr_toplevels ] || cp "$tools/wlr_toplevels" "$work/wlr_toplevels"
[ ${#as_user[@]} -eq 0 ] || chown "$user:" "$run"
# (OpenAL Soft's wave backend plays the sound at a sound card's pace.)
set_session_env

# --- The compositor, and the names of its displays -------------------------

start_compositor
status=0
compositor_started || status=$?
if [ $status -eq 77 ]; then
  echo "SKIPPED: $gpu_wanted"
  report_line "$setup" "$version" "$xwayland_version" - - "skipped: $gpu_wanted"
  reported=yes
  exit 77
fi
wayland_display=$(compositor_env WAYLAND_DISPLAY)
[ -n "$wayland_display" ] || fail "$compositor named no Wayland display"
session_env+=(WAYLAND_DISPLAY="$wayland_display")
# Without Xwayland the session names no X display, as on a system without it.
x_display=
if [ -n "$with_x" ]; then
  x_display=$(compositor_env DISPLAY)
  [ -n "$x_display" ] || fail "$compositor named no X display (is Xwayland installed?)"
  session_env+=(DISPLAY="$x_display")
  xauthority=$(compositor_env XAUTHORITY)
  [ -z "$xauthority" ] || session_env+=(XAUTHORITY="$xauthority")
fi
echo "$setup: WAYLAND_DISPLAY=$wayland_display DISPLAY=${x_display:-(none)}"

# The globals the compositor offers, from libwayland's trace of a client:
# wtype needs a virtual keyboard, wlr_toplevels the wlr foreign toplevel
# list; without them the cases with keys, or the compositor's close, do not
# run.
offered_globals=$(in_session env WAYLAND_DEBUG=client timeout 5 wl-paste --list-types 2>&1 </dev/null >/dev/null |
  sed -nE 's/.*\.global\([0-9]+, "([a-z0-9_]+)".*/\1/p' || true)
offers() { grep -qx "$1" <<<"$offered_globals"; }
if [ "$keyboard" = wtype ] && ! offers zwp_virtual_keyboard_manager_v1; then
  keyboard=
  echo "$compositor offers no virtual keyboard (zwp_virtual_keyboard_manager_v1)"
fi
if [ "$closer" = wlr_toplevels ] && ! offers zwlr_foreign_toplevel_manager_v1; then
  closer=
  echo "$compositor offers no list of windows to close one with (zwlr_foreign_toplevel_manager_v1)"
fi

if [ "$compositor" = mutter ]; then
  start "$work/keyboard.log" /usr/bin/python3 "$work/remote_keyboard.py"
  wait_for 20 grep -q ready "$work/keyboard.log" ||
    fail "no virtual keyboard from mutter's RemoteDesktop: $(cat "$work/keyboard.log")"
fi

# --- The peers --------------------------------------------------------------

# (The Wayland clipboard's text, wayland_text and wayland_copy, is
# session.sh's.)

focus_holder=
hold_x_focus() {
  [ "$compositor" != mutter ] || return 0
  start "$work/xev.log" xev -event focus
  focus_holder=$started
  wait_for 20 grep -q FocusIn "$work/xev.log" ||
    fail "the xev window got no focus within 20 s; xev reported: $(tr '\n' ' ' <"$work/xev.log" | cut -c1-300)"
}
release_x_focus() {
  [ -n "$focus_holder" ] || return 0
  kill -TERM -- "-$focus_holder" 2>/dev/null || true
  focus_holder=
}

# The compositor may refuse a request that comes the moment the focus has
# moved (xclip then finds no text): a refusal is asked again, for up to 5 s.
# With a target (TARGETS, say), xclip asks for that one.
x_text() {
  hold_x_focus
  local end=$((SECONDS + 5)) text=
  until text=$(in_session timeout 5 xclip -o -selection clipboard ${1:+-t "$1"} </dev/null 2>>"$work/xclip.err"); do
    [ $SECONDS -lt $end ] || break
    sleep 0.1
  done
  release_x_focus
  printf '%s' "$text"
}

# Brantivo as the user starts it, with the variables given (NAME=VALUE) added
# to its environment; its status and how long it took.
run_brantivo() {
  local begin=$(date +%s%N)
  rm -f "$run/sound.wav"
  in_session "$@" timeout 30 "$work/brantivo" </dev/null >"$work/brantivo.log" 2>&1 ||
    fail "brantivo exited with $?: $(tail -n 3 "$work/brantivo.log")"
  echo "  brantivo ran $((($(date +%s%N) - begin) / 1000000)) ms"
}

# Brantivo in the background, for cases that act while it runs: its status
# goes to a file once it ends. brantivo_pid and keeper_pid are its process
# and its clipboard keeper's.
brantivo_pid=
keeper_pid=
start_brantivo() {
  rm -f "$run/sound.wav" "$run/brantivo.status"
  start "$work/brantivo.log" "$@" sh -c \
    "timeout 30 '$work/brantivo'; echo \$? >'$run/brantivo.status.tmp'; mv '$run/brantivo.status.tmp' '$run/brantivo.status'"
  local shell=$started
  found_brantivo() {
    local timeout_pid
    timeout_pid=$(pgrep -P "$shell" -x timeout) && brantivo_pid=$(pgrep -P "$timeout_pid" -x brantivo)
  }
  wait_for 10 found_brantivo || fail "Brantivo did not start: $(cat "$work/brantivo.log")"
  keeper_pid=$(pgrep -P "$brantivo_pid" -x brantivo || true)
}
brantivo_ended() { [ -s "$run/brantivo.status" ]; }
brantivo_status() { cat "$run/brantivo.status"; }
brantivo_running() { ! brantivo_ended; }

# The tone the run played, as tone_report describes the capture
# ("1000 Hz for 54 ms, from 0.046 s"), or why there is none.
heard() { "$tone_report" "$run/sound.wav" 2>&1 || true; }
expect_tone() {
  local hz=$1 within=$2 what
  what=$(heard)
  local heard_hz=${what%% Hz*}
  [[ $heard_hz =~ ^[0-9]+$ ]] && [ $((heard_hz - hz)) -le "$within" ] && [ $((hz - heard_hz)) -le "$within" ] ||
    fail "the capture holds $what, expected a $hz Hz tone"
  echo "  the tone: $what"
}

expect_everywhere() {
  local what=$1 expected=$2
  local seen
  seen=$(wayland_text)
  [ "$seen" = "$expected" ] || fail "$what: wl-paste reads '$seen', expected '$expected'"
  [ -n "$with_x" ] || return 0
  seen=$(x_text)
  [ "$seen" = "$expected" ] ||
    fail "$what: an X11 reader (xclip) reads '$seen', expected '$expected'; xclip said: $(tail -n 3 "$work/xclip.err")"
}

# --- Brantivo's window, and what it connects to ------------------------------

# Runs a KWin script (KWin 5's scripts list windows with clientList, KWin
# 6's with windowList); what it prints goes to KWin's log. The script has run
# once `run` returns, and is unloaded then: KWin 5 numbers a new script by
# the count of those loaded, and a number still in use would run the old one.
kwin_script() {
  local name=$1 file=$work/$1.js id
  printf '%s\n' "$2" >"$file"
  chmod 644 "$file"
  id=$(in_session dbus-send --session --print-reply=literal --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.loadScript string:"$file" string:"$name") || fail "KWin did not load the script $name"
  id=${id##* }
  # KWin 6 names a script's object /Scripting/ScriptN, KWin 5 /N.
  in_session dbus-send --session --print-reply --dest=org.kde.KWin "/Scripting/Script$id" org.kde.kwin.Script.run \
    >/dev/null 2>&1 ||
    in_session dbus-send --session --print-reply --dest=org.kde.KWin "/$id" org.kde.kwin.Script.run >/dev/null 2>&1 ||
    fail "KWin did not run the script $name"
  in_session dbus-send --session --print-reply --dest=org.kde.KWin /Scripting \
    org.kde.kwin.Scripting.unloadScript string:"$name" >/dev/null 2>&1 || true
}
kwin_windows='(workspace.windowList ? workspace.windowList() : workspace.clientList())'

# Brantivo's window as the compositor lists it, one line: its title, its app
# id and, on sway, whether it is native (xdg_shell) and floats. Nothing while
# the compositor lists no window with the app id brantivo. Among the X
# windows, whose Brantivo's names no class: the title of the one shown, and
# its X window's id.
listed_window() {
  case $window_list in
    sway)
      in_session swaymsg -s "$(compositor_env SWAYSOCK)" -t get_tree 2>/dev/null | python3 -c '
import json, sys
def walk(node, floating):
    if node.get("app_id") == "brantivo":
        print("%s\tbrantivo\t%s\t%s" % (node.get("name"), node.get("shell"), "floating" if floating else "tiled"))
    for child in node.get("nodes", []): walk(child, floating)
    for child in node.get("floating_nodes", []): walk(child, True)
walk(json.load(sys.stdin), False)' || true
      ;;
    kwin)
      local tag=listed-$RANDOM-$SECONDS
      kwin_script list-windows "$kwin_windows.forEach(function (w) {
        if (w.resourceClass == 'brantivo') print('$tag ' + w.caption + '\t' + w.resourceClass); });"
      sed -n "s/^js: $tag //p" "$log"
      ;;
    toplevel_list | wlr_toplevels) in_session "$work/$window_list" 2>/dev/null | grep -P '\tbrantivo$' || true ;;
    x11) in_session xdotool search --onlyvisible --name '^Brantivo$' 2>/dev/null </dev/null | sed 's/^/Brantivo\tX11 window /' || true ;;
  esac
}
# Waits for Brantivo's window to be listed; fails with what was seen.
wait_for_window() {
  wait_for 10 window_is_listed || fail "within 10 s the compositor listed no window with the app id brantivo" \
    "(its list: '$(listed_window)'; Brantivo $(brantivo_ended && echo "ended with $(brantivo_status)" || echo runs)," \
    "its output: $(tail -n 2 "$work/brantivo.log" | tr '\n' ' '))"
}
window_is_listed() {
  local listed
  listed=$(listed_window)
  [ -n "$listed" ] || return 1
  echo "  listed: $(tr '\t' ' ' <<<"$listed")"
  [ "$window_list" = x11 ] || [ "$(cut -f1,2 <<<"$listed")" = $'Brantivo\tbrantivo' ] ||
    fail "Brantivo's window is listed as '$listed'"
  [ "$compositor" != sway ] || [ "$(cut -f3,4 <<<"$listed")" = $'xdg_shell\tfloating' ] ||
    fail "on sway Brantivo's window is not a floating native one: '$listed'"
}

# The X servers a process is connected to: its sockets whose other end is
# an X server's (as ss shows the server's ends, with their peers).
x_connections() {
  local inodes
  inodes=$(ls -l "/proc/$1/fd" 2>/dev/null | sed -n 's/.*socket:\[\([0-9]*\)\]$/\1/p' | paste -sd' ')
  [ -n "$inodes" ] || return 0
  ss -xa | awk -v mine="$inodes" 'BEGIN { n = split(mine, list, " "); for (i = 1; i <= n; i++) ours[list[i]] = 1 }
    $5 ~ /X11-unix/ && ($8 in ours) { print $5 }' | sort -u | paste -sd' '
}
expect_no_x_connection() {
  local who=$1 pid=$2 held
  [ -n "$pid" ] || fail "$who has no process to look at"
  held=$(x_connections "$pid")
  [ -z "$held" ] || fail "$who (process $pid) is connected to the X server: $held"
}
# (wlroots starts Xwayland through a second fork: it is not the compositor's
# child, but it stays in the compositor's session.)
xwayland_pid() { pgrep -x Xwayland -s "$compositor_pid" || true; }

# Types keys into the window that has the focus. Each argument is a key, or
# keys held together joined by "+" (ctrl+Scroll_Lock), named as xkbcommon
# names them.
type_keys() {
  local combination key codes pressed released
  for combination in "$@"; do
    IFS=+ read -ra keys <<<"$combination"
    if [ "$keyboard" = xdotool ]; then
      # The pointer over the compositor's window gives it the outer
      # keyboard's focus; Break is Ctrl+Pause in its key map.
      [ "$combination" != Break ] || combination=ctrl+Pause
      in_session env DISPLAY="$outer_display" sh -c "xdotool mousemove 20 20 && sleep 0.1 && xdotool key --delay 300 '$combination'" </dev/null ||
        fail "xdotool could not type $combination"
    elif [ "$keyboard" = kwin_keys ]; then
      # Break is Ctrl+Pause in KWin's key map.
      [ "$combination" != Break ] || combination=ctrl+Pause
      evdev_codes "$combination"
      in_session "$work/kwin_keys" "${codes[@]}" </dev/null || fail "kwin_keys could not type $combination"
    else
      # A virtual keyboard joins the seat when wtype starts; the window's
      # client asks for it then, and is ready for its keys a moment later.
      pressed=()
      released=()
      for key in "${keys[@]:0:${#keys[@]}-1}"; do
        pressed+=(-M "$key")
        released+=(-m "$key")
      done
      in_session wtype -s 300 "${pressed[@]}" -k "${keys[-1]}" "${released[@]}" </dev/null ||
        fail "wtype could not type $combination"
    fi
  done
}

# The compositor's own close, as its close button sends it: sway's kill, a
# KWin script's closeWindow, labwc's Alt+F4 binding, a task bar's close
# through the wlr foreign toplevel list.
close_window() {
  case $closer in
    sway) in_session swaymsg -s "$(compositor_env SWAYSOCK)" '[app_id="brantivo"] kill' >/dev/null || fail "swaymsg could not close the window" ;;
    kwin) kwin_script close-window "$kwin_windows.forEach(function (w) {
            if (w.resourceClass == 'brantivo') w.closeWindow(); });" ;;
    alt+F4) type_keys alt+F4 ;;
    wlr_toplevels) in_session "$work/wlr_toplevels" --close Brantivo </dev/null || fail "wlr_toplevels could not close the window" ;;
  esac
}

# --- The cases --------------------------------------------------------------

# Every case runs, also after one has failed, and a failed case says what it
# saw. Every wait is bounded; every process started here is stopped at the end
# of its case and of the test, also on failure. Each case runs in a subshell
# of its own: a failure ends that case, the processes it started stop with
# it, and the next case runs. Whatever ends a
# case early is named in its verdict: the reason it failed with, or else the
# command that failed.
verdicts=()
failures=0
not_passed= # the titles of the cases that failed or did not run
# BRANTIVO_WAYLAND_CASES, where set, names the cases to run, by their
# functions' names; the others are left out, neither run nor counted (make
# test-arm64 runs a few under emulation). A case named there that does not
# run here fails the test.
selected_cases=${BRANTIVO_WAYLAND_CASES:-}
cases_run=
selected() { [ -z "$selected_cases" ] || [[ " $selected_cases " == *" $1 "* ]]; }
run_selected_case() {
  local title=$1 body=$2
  selected "$body" || return 0
  cases_run+=" $body"
  if ! kill -0 "$compositor_pid" 2>/dev/null; then
    verdicts+=("not run: $title")
    failures=$((failures + 1))
    not_passed+="${not_passed:+; }not run: $title"
    return 0
  fi
  # (tests/wayland/session.sh's run_case runs it.)
  run_case "$title" "$body"
  [ $case_status -eq 0 ] || not_passed+="${not_passed:+; }failed: $title"
}
# A case this compositor gives the test no means for: named, not counted.
not_run_here_count=0
not_run_here() {
  [ -z "$selected_cases" ] || return 0
  verdicts+=("not run here: $1 ($2)")
  not_run_here_count=$((not_run_here_count + 1))
  not_passed+="${not_passed:+; }not run here: $1 ($2)"
}

# Brantivo's own view of the compositor: the globals it was offered and the
# ones it bound, from libwayland's trace of its messages.
data_control_protocols() {
  local trace=$1 what=$2
  case $what in
    offered) grep -oE '\.global\([0-9]+, "[a-z0-9_]+", [0-9]+\)' "$trace" | sed -E 's/.*"([^"]+)", ([0-9]+)\)/\1 v\2/' ;;
    bound) grep -oE '\.bind\([0-9]+, "[a-z0-9_]+"' "$trace" | sed -E 's/.*"([^"]+)"/\1/' ;;
  esac | grep data_control_manager | sort -u | paste -sd, | sed 's/,/, /g' || true # none: an empty line
}

offered_file=$work/offered.txt
bound_file=$work/bound.txt
binds_the_offered_protocol() {
  wayland_copy "no key in this text"
  run_brantivo WAYLAND_DEBUG=client
  grep -q 'wl_registry.*\.global(' "$work/brantivo.log" || fail "Brantivo made no Wayland connection (WAYLAND_DEBUG showed no global)"
  local offered bound expected
  offered=$(data_control_protocols "$work/brantivo.log" offered)
  bound=$(data_control_protocols "$work/brantivo.log" bound)
  printf '%s\n' "${offered:-none}" >"$offered_file"
  printf '%s\n' "${bound:-none (X11)}" >"$bound_file"
  echo "  offered: ${offered:-no data-control protocol}; Brantivo bound: ${bound:-none, it uses X11}"
  # The ext protocol where it is offered: KDE Plasma 6.5 offers no other.
  case $offered in
    *ext_data_control_manager_v1*) expected=ext_data_control_manager_v1 ;;
    *zwlr_data_control_manager_v1*) expected=zwlr_data_control_manager_v1 ;;
    *) expected= ;;
  esac
  [ "$bound" = "$expected" ] || fail "Brantivo bound '${bound:-nothing}', expected '${expected:-nothing}'"
}

# The user's job: the URL, pasteable at once and a second on, and the high
# tone. Where the compositor offers data-control, the window is Brantivo's
# own, listed with the launcher entry's app id (and floating on sway), and
# neither Brantivo nor its keeper connects to an X server: where Xwayland
# starts on demand and has not been started yet, it stays so.
wayland_copy_then_brantivo() {
  local xwayland_before
  xwayland_before=$(xwayland_pid)
  wayland_copy "$(ad_text wayland)"
  start_brantivo
  if [ -n "$native" ]; then
    wait_for_window
    expect_no_x_connection Brantivo "$brantivo_pid"
    expect_no_x_connection "Brantivo's keeper" "$keeper_pid"
  else
    wait_for_window # an X window, in Xwayland
  fi
  wait_for 30 brantivo_ended || fail "Brantivo still runs after 30 s"
  [ "$(brantivo_status)" = 0 ] || fail "brantivo exited with $(brantivo_status): $(tail -n 3 "$work/brantivo.log")"
  expect_tone 1000 10
  if [ -n "$native" ]; then
    [ -n "$xwayland_before" ] || [ -z "$(xwayland_pid)" ] || fail "Xwayland was started during Brantivo's run"
    [ -z "$with_x" ] || [ -n "$xwayland_before" ] || echo "  Xwayland, started on demand, was not started"
  fi
  expect_everywhere "right after Brantivo's exit" "$url"
  sleep 1 # what a later paste sees, a second on
  expect_everywhere "a second after Brantivo's exit" "$url"
  [ -z "$native" ] || expect_no_x_connection "Brantivo's keeper, having served the readers," "$keeper_pid"
}

a_text_without_the_key_stays() {
  wayland_copy "no key in this text"
  run_brantivo
  expect_tone 44 1
  expect_everywhere "after Brantivo's exit" "no key in this text"
}

# An empty clipboard: no id, the low tone, and the run ends a second after
# its start, as with a text without one. KWin 5 announces no selection at all
# then, where others announce an empty one: the reader must not wait for it.
# (wl-paste waits for it on KWin 5: no types within 2 s, or none said, is
# empty.)
clipboard_is_empty() {
  local types
  types=$(in_session timeout 2 wl-paste --list-types </dev/null 2>/dev/null || true)
  [ -z "$types" ]
}
an_empty_clipboard_is_no_id() {
  local begin took
  in_session timeout 10 wl-copy --clear </dev/null >/dev/null 2>&1 || fail "wl-copy --clear failed"
  wait_for 10 clipboard_is_empty || fail "wl-copy --clear left '$(wayland_text)' on the clipboard"
  begin=$(date +%s%N)
  run_brantivo
  took=$((($(date +%s%N) - begin) / 1000000))
  expect_tone 44 1
  # 1 s and the start's few milliseconds; a reader that waits for an
  # announcement first takes a second more.
  [ $took -ge 950 ] && [ $took -le 1700 ] || fail "with an empty clipboard Brantivo ran $took ms, expected about 1000"
  clipboard_is_empty || fail "the empty clipboard now holds '$(wayland_text)'"
}

# A compositor that stops answering for a while (stopped here, as a busy or
# swapped-out one is): a read then gives up after its second as no text,
# and once the compositor goes on, the next read, on a new connection, gets
# the text again. The reader is Brantivo's own, in reader_on_demand, which
# reads at each line it is sent.
a_stalled_compositor_reads_as_no_text_then_recovers() {
  cp "$tools/reader_on_demand" "$work/reader_on_demand"
  wayland_copy "text before the stall"
  mkfifo -m 666 "$work/reads"
  start "$work/reader.log" sh -c 'exec "$0" <"$1"' "$work/reader_on_demand" "$work/reads"
  exec 7>"$work/reads"
  wait_for 10 grep -q ready "$work/reader.log" || fail "reader_on_demand did not start: $(tr '\n' ' ' <"$work/reader.log")"
  reads_done() { [ "$(grep -c '^read: ' "$work/reader.log")" -ge "$1" ]; }
  echo >&7
  wait_for 10 reads_done 1 || fail "the first read did not end: $(tr '\n' ' ' <"$work/reader.log")"
  # Nothing may end the case while the compositor is stopped: a reader that
  # has gone is found out afterwards.
  trap '' PIPE
  kill -STOP "$compositor_pid"
  echo >&7 || true
  local end=$((SECONDS + 5))
  until reads_done 2 || [ $SECONDS -ge $end ]; do sleep 0.05; done
  kill -CONT "$compositor_pid"
  echo >&7 || true
  wait_for 10 reads_done 3 || fail "the read after the stall did not end: $(tr '\n' ' ' <"$work/reader.log")"
  exec 7>&-
  local reads took empty_read='^read:  \(([0-9]+) ms\)$'
  mapfile -t reads < <(grep '^read: ' "$work/reader.log")
  echo "  ${reads[1]}; then ${reads[2]}"
  [ "${reads[0]% (*}" = "read: text before the stall" ] || fail "the first read gave '${reads[0]}'"
  [[ ${reads[1]} =~ $empty_read ]] || fail "the read from the stopped compositor gave '${reads[1]}'"
  took=${BASH_REMATCH[1]}
  [ "$took" -ge 900 ] && [ "$took" -le 3000 ] || fail "the read from the stopped compositor took $took ms"
  [ "${reads[2]% (*}" = "read: text before the stall" ] || fail "the read after the stall gave '${reads[2]}'"
}

a_zero_byte_before_the_key() {
  printf 'before\0 "addocid": "%s"' "$id" >"$work/zero.txt"
  chmod 644 "$work/zero.txt"
  in_session sh -c "timeout 10 wl-copy <'$work/zero.txt' >/dev/null 2>&1" || fail "wl-copy failed"
  same_as_zero() { in_session sh -c "timeout 5 wl-paste --no-newline 2>/dev/null | cmp -s - '$work/zero.txt'"; }
  wait_for 10 same_as_zero || fail "wl-paste does not see the text with the zero byte"
  run_brantivo
  same_as_zero || fail "the text with a zero byte was replaced: wl-paste reads '$(wayland_text)'"
}

x11_copy_then_brantivo() {
  local x11_copied seen
  x11_copied=$(ad_text x11)
  printf '%s' "$x11_copied" >"$work/x11_copied.txt"
  chmod 644 "$work/x11_copied.txt"
  hold_x_focus
  # xclip stays to serve the text, in a process group the case ends.
  start "$work/xclip.log" xclip -i -selection clipboard -quiet "$work/x11_copied.txt"
  # The compositor passes the X11 text on to Wayland readers when xclip takes
  # the selection while the focus is an X window's. Where there is no
  # data-control (cage) wl-paste takes the focus itself: it asks only once
  # xclip holds the selection and the compositor has had a moment to see it.
  x_holds_the_copy() { [ "$(in_session timeout 5 xclip -o -selection clipboard </dev/null 2>/dev/null)" = "$x11_copied" ]; }
  wait_for 10 x_holds_the_copy || fail "xclip did not get the clipboard"
  sleep 0.2
  wait_for 10 wayland_text_is "$x11_copied" || fail "wl-paste does not see what xclip copied: '$(wayland_text)'"
  release_x_focus
  run_brantivo
  seen=$(wayland_text)
  [ "$seen" = "$url" ] || fail "after an X11 copy: wl-paste reads '$seen', expected '$url'"
}

# Brantivo's reader reads its own keeper's text, which the first case left.
the_keeper_ends_when_replaced() {
  local output keeper
  output=$(in_session timeout 10 "$work/clipboard_writer" --read-first "kept text" </dev/null 2>/dev/null) ||
    fail "clipboard_writer failed"
  keeper=$(head -n 1 <<<"$output")
  [ "$(tail -n +2 <<<"$output")" = "$url" ] || fail "clipboard_writer read '$(tail -n +2 <<<"$output")', expected '$url'"
  [ "$keeper" -gt 0 ] 2>/dev/null || fail "clipboard_writer left no keeper"
  wait_for 5 wayland_text_is "kept text" || fail "after clipboard_writer: wl-paste reads '$(wayland_text)'"
  wayland_copy "copied after the keeper"
  ended() { ! kill -0 "$keeper" 2>/dev/null; }
  wait_for 10 ended || fail "the keeper ($keeper) is still running after its text was replaced"
}

# What a paste is offered while the keeper holds a text: the text's types
# alone, each once, for the Wayland programs (wl-paste, through data-control
# where the compositor offers it) and, through the compositor's bridge, for
# the X11 ones (xclip's TARGETS). STRING only where the text fits ISO 8859-1.
paste_lists_name_text_types_alone() {
  local text expected listed targets target twice
  while IFS='|' read -r text expected; do
    in_session timeout 10 "$work/clipboard_writer" "$text" </dev/null >/dev/null 2>&1 || fail "clipboard_writer failed"
    wait_for 5 wayland_text_is "$text" || fail "wl-paste does not read what clipboard_writer wrote: '$(wayland_text)'"
    listed=$(in_session timeout 5 wl-paste --list-types </dev/null 2>/dev/null | sort | paste -sd' ')
    [ "$listed" = "$expected" ] || fail "for '$text' wl-paste lists '$listed', expected '$expected'"
    echo "  '$text': wl-paste lists $listed"
    [ -n "$with_x" ] || continue
    targets=$(x_text TARGETS)
    twice=$(sort <<<"$targets" | uniq -d | paste -sd' ')
    [ -z "$twice" ] || fail "xclip's TARGETS names $twice twice: $(paste -sd' ' <<<"$targets")"
    while read -r target; do
      case $target in
        TIMESTAMP | TARGETS | MULTIPLE | SAVE_TARGETS | UTF8_STRING | TEXT | STRING | text/plain | "text/plain;charset=utf-8") ;;
        *) fail "xclip's TARGETS names $target: $(paste -sd' ' <<<"$targets")" ;;
      esac
    done <<<"$targets"
    echo "  '$text': xclip's TARGETS: $(paste -sd' ' <<<"$targets")"
    [ "$(x_text "text/plain;charset=utf-8")" = "$text" ] || fail "xclip's text/plain;charset=utf-8 is not '$text'"
  done <<EOF
$url|STRING text/plain text/plain;charset=utf-8
Кафе €|text/plain text/plain;charset=utf-8
EOF
}

# The keeper's write comes true only where the compositor made its source the
# selection. Between the keeper and the compositor a proxy
# (selection_proxy.py) drops the keeper's request, as a compositor may that
# ignores it, or passes it on and holds the keeper back; meanwhile another
# run's keeper sets a selection of the very same types. The first run's write
# must say it failed (clipboard_writer's status 1), and the second run's text
# stay.
a_write_is_owned_only_where_the_compositor_made_it_so() {
  local how took
  cp "$here/selection_proxy.py" "$here/wayland_proxy.py" "$work/"
  for how in ignore hold; do
    wayland_copy "the user's text, $how"
    rm -f "$run/release" "$run/first.status"
    start "$work/proxy-$how.log" python3 "$work/selection_proxy.py" "$run/wayland-proxy-$how" \
      "$run/$wayland_display" "$how" "$run/release"
    wait_for 10 grep -q ready "$work/proxy-$how.log" || fail "the proxy did not start: $(cat "$work/proxy-$how.log")"
    start "$work/first.log" WAYLAND_DISPLAY="wayland-proxy-$how" sh -c \
      "timeout 10 '$work/clipboard_writer' 'the first run, $how'; echo \$? >'$run/first.status'"
    wait_for 10 grep -q held "$work/proxy-$how.log" ||
      fail "the first run's keeper set no selection: $(cat "$work/proxy-$how.log" "$work/first.log")"
    in_session timeout 10 "$work/clipboard_writer" "the second run, $how" </dev/null >/dev/null 2>&1 ||
      fail "the second run's write failed"
    touch "$run/release"
    wait_for 10 test -s "$run/first.status" || fail "the first run did not end"
    took=$(sed -n 's/^released after \([0-9]*\) ms$/\1/p' "$work/proxy-$how.log")
    # Past the keeper's 800 ms the first run fails whatever it would have
    # seen: the case would show nothing.
    [ -n "$took" ] && [ "$took" -lt 600 ] || fail "the proxy held the first run's keeper for ${took:-?} ms"
    [ "$(cat "$run/first.status")" = 1 ] ||
      fail "($how) the first run's write said $(cat "$run/first.status"), expected 1 (not on the clipboard)"
    wayland_text_is "the second run, $how" || fail "($how) after both runs wl-paste reads '$(wayland_text)'"
    echo "  $how: the first run's keeper held back $took ms, its write failed; the second run's text stays"
  done
}

a_stalled_reader_holds_up_no_other() {
  local big seen
  big=$(head -c 100000 /dev/zero | tr '\0' 'b')
  in_session timeout 10 "$work/clipboard_writer" "$big" </dev/null >/dev/null 2>&1 || fail "clipboard_writer failed"
  # wl-paste into a pipe nobody reads: the keeper's pipe to it fills and stays full.
  start /dev/null sh -c 'wl-paste | sleep 100000'
  sleep 0.5 # the stalled reader has asked by now
  seen=$(wayland_text)
  [ "$seen" = "$big" ] || fail "a second reader got ${#seen} bytes, expected ${#big}"
}

a_silent_owner_keeps_the_clipboard() {
  local begin took
  start "$work/silent_owner.log" "$work/silent_owner"
  wait_for 10 grep -q owner "$work/silent_owner.log" || fail "silent_owner did not get the selection"
  begin=$(date +%s%N)
  run_brantivo
  took=$((($(date +%s%N) - begin) / 1000000))
  # A second of the owner's silence, then the second Brantivo shows "no id".
  [ $took -lt 5000 ] || fail "Brantivo took $took ms with a silent owner"
  ! grep -q cancelled "$work/silent_owner.log" || fail "Brantivo replaced a clipboard it could not read"
}

# The keys and the compositor's close, each while the run is held by a
# pause: the run can then end only through what is tested, and it must end
# at once. Each line: the key that pauses, what comes after it, and whether
# that is the compositor's close (which Brantivo's own window then hears of:
# xdg_toplevel.close, in libwayland's trace; its X window through Xwayland
# gets the X11 close instead). Alt+F4 ends the run whether the
# compositor takes it (KWin, labwc) or passes it on (sway). Brantivo is
# started as a launcher starts it, with an activation token, which goes to
# its window where the compositor offers activation.
keys_and_the_close_end_the_run() {
  local pause ending how begin took close_line=
  [ -z "$closer" ] || close_line="Pause the-compositor's-close close"
  while read -r pause ending how; do
    [ -n "$pause" ] || continue # the close, where there is none
    wayland_copy "$(ad_text keys)"
    start_brantivo WAYLAND_DEBUG=client XDG_ACTIVATION_TOKEN=brantivo-test-token
    wait_for_window >/dev/null
    type_keys "$pause"
    # The run's own end comes two seconds after its start.
    sleep 2.5
    brantivo_running || fail "$pause did not hold the run: Brantivo ended with $(brantivo_status)"
    begin=$(date +%s%N)
    if [ "$how" = close ]; then close_window; else type_keys "$ending"; fi
    wait_for 10 brantivo_ended || fail "after $pause, $ending did not end the run within 10 s"
    took=$((($(date +%s%N) - begin) / 1000000))
    [ "$(brantivo_status)" = 0 ] || fail "after $ending Brantivo exited with $(brantivo_status)"
    # (libwayland 1.23 and later name objects interface#id, earlier ones interface@id.)
    if [ "$how" = close ] && [ -n "$native" ]; then
      grep -qE 'xdg_toplevel[@#][0-9]+\.close\(\)' "$work/brantivo.log" || fail "Brantivo's window heard of no close"
    fi
    ! grep -q '"xdg_activation_v1"' "$work/brantivo.log" ||
      grep -qE 'xdg_activation_v1[@#][0-9]+\.activate\("brantivo-test-token"' "$work/brantivo.log" ||
      fail "the window was not activated with the launcher's token"
    echo "  $pause held the run; $ending ended it $took ms later"
  done <<EOF
Pause Break key
Pause ctrl+Scroll_Lock key
Pause alt+F4 key
ctrl+Num_Lock a key
$close_line
EOF
}

# Without Xwayland and without data-control Brantivo can do nothing: it says
# why in one line, ends with status 1 and leaves the clipboard as it was.
without_x11_nothing_changes() {
  local status=0
  wayland_copy "$(ad_text mutter)"
  in_session timeout 30 "$work/brantivo" </dev/null >"$work/brantivo.log" 2>&1 || status=$?
  [ $status -eq 1 ] || fail "brantivo exited with $status, expected 1: $(tail -n 3 "$work/brantivo.log")"
  [ "$(wc -l <"$work/brantivo.log")" -eq 1 ] || fail "brantivo said, in more than one line: $(cat "$work/brantivo.log")"
  echo "  brantivo: $(cat "$work/brantivo.log")"
  wayland_text_is "$(ad_text mutter)" || fail "the clipboard changed: wl-paste reads '$(wayland_text)'"
}

if [ -z "$native" ] && [ -z "$with_x" ]; then
  run_selected_case "without Xwayland and data-control: status 1, one line, the text unchanged" without_x11_nothing_changes
else
  # First: the case that sees whether Xwayland, started on demand, stays unstarted.
  run_selected_case "Wayland copy, then Brantivo" wayland_copy_then_brantivo
  run_selected_case "the keeper ends once something else is copied" the_keeper_ends_when_replaced
  run_selected_case "Brantivo binds the data-control protocol offered, ext before wlr" binds_the_offered_protocol
  run_selected_case "a text without the key stays as it was" a_text_without_the_key_stays
  if [ -n "$clearable" ]; then
    run_selected_case "an empty clipboard: the low tone after a second, the clipboard still empty" an_empty_clipboard_is_no_id
  else
    not_run_here "an empty clipboard" "$compositor keeps the clipboard's text after wl-copy --clear"
  fi
  run_selected_case "a zero byte before the key: no id, the text stays" a_zero_byte_before_the_key
  [ -z "$with_x" ] || run_selected_case "X11 copy, then Brantivo" x11_copy_then_brantivo
fi
# The data-control protocol's own cases; mutter, weston and cage offer no
# data-control. The keys, on Brantivo's own window or on its X window.
if [ -n "$native" ]; then
  run_selected_case "while the keeper holds a text, paste lists name its text types alone, each once" \
    paste_lists_name_text_types_alone
  run_selected_case "a write the compositor ignores, or learns of late, while another run writes: not owned" \
    a_write_is_owned_only_where_the_compositor_made_it_so
  run_selected_case "a reader that does not read holds up no other reader" a_stalled_reader_holds_up_no_other
  run_selected_case "an owner that never answers: Brantivo gives up and leaves it the clipboard" \
    a_silent_owner_keeps_the_clipboard
  run_selected_case "a compositor stopped for a while: a read gives no text, the next one the text" \
    a_stalled_compositor_reads_as_no_text_then_recovers
fi
if [ -n "$native" ] || [ -n "$with_x" ]; then
  keys_title="keys end the run at once, also during a pause"
  [ -z "$closer" ] || keys_title="keys and the compositor's close end the run at once, also during a pause"
  if [ -n "$keyboard" ]; then
    run_selected_case "$keys_title" keys_and_the_close_end_the_run
  else
    not_run_here "$keys_title" "$compositor offers no virtual keyboard"
  fi
  [ -z "$keyboard" ] || [ -n "$closer" ] ||
    not_run_here "the compositor's close" "$compositor offers no list of windows that closes one"
fi

# On sway, a tiling desktop, Brantivo's window floats beside a window the user
# opened before, which keeps its size (tests/window_managers/watch_tiling.py
# watches; the window opened before is an X11 one).
window_floats_beside_the_users() {
  start "$work/xev-structure.log" xev -event structure
  "$here/../window_managers/watch_tiling.py" --socket "$(compositor_env SWAYSOCK)" --before-log "$work/xev-structure.log" \
    -- "${as_user[@]}" env -i "${session_env[@]}" "$work/brantivo" || fail "see above"
}

# Readers that ask for the text and never take it, their pipes full before
# they hand them over, fill the keeper's transfers; a paste that comes then
# gets the text at once, the URL as well as a text larger than a pipe holds,
# which needs a transfer of its own. The keeper holds no more descriptors
# than its bound of transfers allows.
stalled_readers_give_way() {
  cp "$tools/stalling_reader" "$work/stalling_reader"
  local text output keeper stalling begin seen took descriptors
  for text in "$url" "$(head -c 100000 /dev/zero | tr '\0' 's')"; do
    output=$(in_session timeout 10 "$work/clipboard_writer" "$text" </dev/null 2>/dev/null) ||
      fail "clipboard_writer failed"
    keeper=$(head -n 1 <<<"$output")
    wait_for 5 wayland_text_is "$text" || fail "wl-paste does not read what clipboard_writer wrote"
    # More than the keeper serves at once.
    start "$work/stalling_reader.log" "$work/stalling_reader" 100
    stalling=$started
    wait_for 10 grep -q asked "$work/stalling_reader.log" ||
      fail "the stalling readers did not ask: $(cat "$work/stalling_reader.log")"
    begin=$(date +%s%N)
    seen=$(wayland_text)
    took=$((($(date +%s%N) - begin) / 1000000))
    [ "$seen" = "$text" ] ||
      fail "with 100 stalled readers wl-paste read ${#seen} bytes after $took ms, expected ${#text}"
    [ $took -lt 5000 ] || fail "with 100 stalled readers wl-paste took $took ms"
    descriptors=$(ls "/proc/$keeper/fd" | wc -l)
    [ "$descriptors" -le 80 ] || fail "the keeper holds $descriptors descriptors"
    echo "  wl-paste of ${#text} bytes with 100 stalled readers: $took ms; the keeper holds $descriptors descriptors"
    kill -TERM -- "-$stalling" 2>/dev/null || true
  done
}

# An owner whose text never ends, read by Brantivo under a limit of address
# space just above what a normal run maps (1 GiB; the text's own limit would
# need more): memory runs out before the text's limit, and the run ends as
# one without a key, the owner keeping the clipboard.
endless_owner_under_a_memory_limit() {
  cp "$tools/endless_owner" "$work/endless_owner"
  start "$work/endless_owner.log" "$work/endless_owner"
  local begin status=0
  wait_for 10 grep -q owner "$work/endless_owner.log" || fail "endless_owner did not get the selection"
  begin=$(date +%s%N)
  in_session timeout 30 prlimit --as=$((1024 << 20)) -- "$work/brantivo" </dev/null >"$work/brantivo.log" 2>&1 ||
    status=$?
  [ $status -eq 0 ] || fail "brantivo exited with $status under the limit: $(tail -n 3 "$work/brantivo.log")"
  echo "  brantivo ran $((($(date +%s%N) - begin) / 1000000)) ms"
  ! grep -q cancelled "$work/endless_owner.log" || fail "Brantivo replaced a clipboard it could not read"
}

# The compositor goes away while Brantivo's window is up (a crash: it is
# killed), during a pause that holds the run (where there are keys; else
# within the run's two seconds): the run ends with the lost display's status,
# as on X11, also where its display is Xwayland, which ends with the
# compositor. The last case: the compositor is gone after it.
the_compositor_goes_away() {
  local status
  wayland_copy "$(ad_text gone)"
  start_brantivo
  wait_for_window >/dev/null
  [ -z "$keyboard" ] || type_keys Pause
  kill -KILL "$compositor_pid"
  local end=$((SECONDS + 10))
  until brantivo_ended; do
    [ $SECONDS -lt $end ] || fail "Brantivo still runs 10 s after its compositor went away"
    sleep 0.05
  done
  status=$(brantivo_status)
  [ "$status" = 3 ] || fail "Brantivo exited with $status, expected 3: $(tail -n 3 "$work/brantivo.log")"
  echo "  Brantivo ended with status 3"
}

if [ -n "$native" ]; then
  run_selected_case "readers that never read hold up no paste" stalled_readers_give_way
  run_selected_case "an owner that never stops sending, under a memory limit: no text, no abort" \
    endless_owner_under_a_memory_limit
fi
if [ "$compositor" = sway ] && [ -n "$with_x" ]; then
  run_selected_case "Brantivo's window floats, and the window opened before keeps its size" window_floats_beside_the_users
fi
[ -z "$native" ] && [ -z "$with_x" ] || run_selected_case "the compositor goes away: status 3" the_compositor_goes_away

[ ! -s "$work/xclip.err" ] || echo "note: xclip was refused before it got the text: $(sort "$work/xclip.err" | uniq -c)"
offered=$(cat "$offered_file" 2>/dev/null || echo unknown)
bound=$(cat "$bound_file" 2>/dev/null || echo unknown)
echo "--- $compositor $version, Xwayland $xwayland_version"
echo "data-control offered: $offered"
echo "Brantivo bound: $bound"
cases=$((${#verdicts[@]} - not_run_here_count))
for body in $selected_cases; do
  [[ "$cases_run " != *" $body "* ]] || continue
  verdicts+=("FAIL: $body (asked for in BRANTIVO_WAYLAND_CASES, not run here)")
  not_passed+="${not_passed:+; }not run: $body"
  failures=$((failures + 1))
  cases=$((cases + 1))
done
printf '%s\n' "${verdicts[@]}"
report_line "$setup" "$version" "$xwayland_version" "$offered" "$bound" \
  "$((cases - failures))/$cases passed" "$not_passed"
reported=yes
[ $failures -eq 0 ] || fail "$failures of $cases cases"
echo "PASSED: $setup"
