# labwc, headless, without Xwayland, started with -m (--merge-config) as
# Raspberry Pi OS starts it: it reads the system's rc.xml (here
# tests/key/system_rc.xml, with the keys Raspberry Pi OS's binds, in
# XDG_CONFIG_DIRS) merged with the user's, of which there is none at first,
# and reads both again on labwc --reconfigure. It names its process in LABWC_PID to the programs it
# starts, as a terminal in its session has it. Its keys come from wtype's
# virtual keyboard; the clipboard is Wayland's. Another program's key is a
# keybind in the system's rc.xml, which brantivo-key must leave alone and
# refuse to take.
desktop_name=labwc
desktop_packages=(labwc wtype wl-clipboard)
desktop_programs=(/usr/bin/labwc /usr/bin/wtype /usr/bin/wl-copy)
session_variables=(XDG_CURRENT_DESKTOP=labwc:wlroots XDG_SESSION_DESKTOP=labwc DESKTOP_SESSION=labwc
  XDG_SESSION_TYPE=wayland)
wayland_clipboard=yes

user_rc() { printf '%s' "$run/.config/labwc/rc.xml"; }
system_rc() { printf '%s' "$work/xdg/labwc/rc.xml"; }
start_desktop() {
  mkdir -p "$work/xdg/labwc"
  cp "$here/../key/system_rc.xml" "$(system_rc)"
  chmod -R a+rX "$work/xdg"
  session_env+=(XDG_CONFIG_DIRS="$work/xdg")
  compositor=labwc with_x= log=$work/labwc.log labwc_arguments=(-m)
  # (tests/wayland/session.sh starts it.)
  start_compositor
  compositor_started || exit $?
  session_env+=(WAYLAND_DISPLAY="$(compositor_env WAYLAND_DISPLAY)" LABWC_PID="$(compositor_env LABWC_PID)")
  [ -n "$(compositor_env LABWC_PID)" ] || fail "labwc named no LABWC_PID to its programs"
}
press_keys() { press_with_wtype "$1"; }
dump_shortcuts() { if [ -f "$(user_rc)" ]; then cat "$(user_rc)"; else echo "(no user rc.xml)"; fi; }
labwc_chord() { # W-A-b
  printf '%s%s' "$(spelled_modifiers "$1" - ctrl:C shift:S alt:A super:W)" "$(key_name "$1")"
}
reconfigure() { in_session labwc --reconfigure || fail "labwc --reconfigure failed"; sleep 0.3; }
hold_key() {
  local line
  line=$(printf '    <keybind key="%s"><action name="Execute" command="%s" /></keybind>' "$(labwc_chord "$1")" "$(command_line "${@:3}")")
  awk -v line="$line" '/<\/keyboard>/ && !done { print line; done = 1 } { print }' "$(system_rc)" >"$work/rc.new" &&
    cat "$work/rc.new" >"$(system_rc)"
  reconfigure
}
free_key() {
  drop_lines "$(system_rc)" "key=\"$(labwc_chord "$1")\""
  reconfigure
}
