# LXQt 1.2: lxqt-globalkeysd, the global shortcuts daemon, on Xvfb; its keys
# come from xdotool. It keeps its shortcuts in
# ~/.config/lxqt/globalkeyshortcuts.conf, one section a shortcut
# ([Alt%2BMeta%2BB.1]: the key in Qt's form, Super being Meta), and rewrites
# that file whenever a shortcut changes through its D-Bus interface, as
# LXQt's Shortcut Keys dialog changes them.
desktop_name=LXQt
desktop_packages=(lxqt-globalkeys)
desktop_programs=(/usr/bin/lxqt-globalkeysd)
session_variables=(XDG_CURRENT_DESKTOP=LXQt XDG_SESSION_DESKTOP=lxqt DESKTOP_SESSION=lxqt XDG_SESSION_TYPE=x11)

shortcuts_file() { printf '%s' "$run/.config/lxqt/globalkeyshortcuts.conf"; }
start_desktop() {
  start_x_display
  start_key_daemon lxqt-globalkeysd lxqt-globalkeysd --no-daemon
  compositor=lxqt-globalkeysd compositor_pid=$started
  wait_for 30 bus_name_owned org.lxqt.global_key_shortcuts || fail "lxqt-globalkeysd took no bus name within 30 s"
  wait_for 10 test -s "$(shortcuts_file)" || fail "lxqt-globalkeysd wrote no $(shortcuts_file)"
}
press_keys() { press_on_x "$1"; }
dump_shortcuts() { cat "$(shortcuts_file)"; }
daemon_call() {
  in_session dbus-send --session --print-reply=literal --dest=org.lxqt.global_key_shortcuts /daemon \
    "org.lxqt.global_key_shortcuts.daemon.$1" "${@:2}"
}
hold_key() {
  local arguments reply
  arguments=$(IFS=,; printf '%s' "${*:4}")
  reply=$(daemon_call addCommandAction string:"$(qt_key "$1" Control)" string:"$3" array:string:"$arguments" string:"$2") ||
    fail "lxqt-globalkeysd added no shortcut"
  # (The reply: the key it took and the action's id; no key, when it refused.)
  read -r -a reply <<<"$reply"
  [ ${#reply[@]} -eq 3 ] || fail "lxqt-globalkeysd refused the shortcut $1: ${reply[*]}"
  held+=("$1=${reply[2]}")
}
free_key() {
  local action
  take_held "$1"
  for action in "${taken[@]}"; do
    daemon_call removeAction uint64:"$action" >/dev/null || fail "lxqt-globalkeysd removed no shortcut"
  done
}
