# MATE 1.26: mate-settings-daemon, whose keybindings plugin runs the custom
# shortcuts kept in dconf under /org/mate/desktop/keybindings/<entry>/ (name,
# action, binding), on Xvfb; its keys come from xdotool. Its binding names
# Super by its modifier, <Mod4>: "<Super>" never fires on Xvfb.
desktop_name=MATE
desktop_packages=(mate-settings-daemon mate-control-center-common dconf-cli)
desktop_programs=(/usr/bin/mate-settings-daemon /usr/bin/dconf /usr/share/glib-2.0/schemas/org.mate.control-center.keybinding.gschema.xml)
session_variables=(XDG_CURRENT_DESKTOP=MATE XDG_SESSION_DESKTOP=mate DESKTOP_SESSION=mate XDG_SESSION_TYPE=x11)

start_desktop() {
  start_x_display
  start_key_daemon mate-settings-daemon mate-settings-daemon
  compositor=mate-settings-daemon compositor_pid=$started
  wait_for 30 bus_name_owned org.mate.SettingsDaemon || fail "mate-settings-daemon took no bus name within 30 s"
}
press_keys() { press_on_x "$1"; }
dump_shortcuts() { in_session dconf dump /org/mate/desktop/keybindings/; }
# An entry as MATE's Keyboard Shortcuts dialog adds it: the first free customN.
hold_key() {
  local n=0
  while [ -n "$(in_session dconf list "/org/mate/desktop/keybindings/custom$n/")" ]; do n=$((n + 1)); done
  local entry=/org/mate/desktop/keybindings/custom$n/
  in_session dconf write "${entry}name" "'$2'" &&
    in_session dconf write "${entry}action" "'$(command_line "${@:3}")'" &&
    in_session dconf write "${entry}binding" "'$(accelerator "$1" '<Mod4>')'" || fail "dconf could not add a shortcut"
  held+=("$1=$entry")
}
free_key() {
  local entry
  take_held "$1"
  for entry in "${taken[@]}"; do
    in_session dconf reset -f "$entry" || fail "dconf could not remove a shortcut"
  done
}
