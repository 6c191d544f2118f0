# Xfce 4.18: xfsettingsd, the settings daemon that also runs the keyboard
# shortcuts of the xfconf channel xfce4-keyboard-shortcuts, on Xvfb; its
# keys come from xdotool, as from the Xvfb's keyboard. A shortcut is a
# property /commands/custom/<accelerator> whose value is the command line;
# xfsettingsd copies the defaults into the channel at its first start.
desktop_name=Xfce
desktop_packages=(xfce4-settings xfconf)
desktop_programs=(/usr/bin/xfsettingsd /usr/bin/xfconf-query)
session_variables=(XDG_CURRENT_DESKTOP=XFCE XDG_SESSION_DESKTOP=xfce DESKTOP_SESSION=xfce XDG_SESSION_TYPE=x11)

start_desktop() {
  start_x_display
  start_key_daemon xfsettingsd xfsettingsd --no-daemon --replace
  compositor=xfsettingsd compositor_pid=$started
  wait_for 30 bus_name_owned org.xfce.SettingsDaemon || fail "xfsettingsd took no bus name within 30 s"
  defaults_copied() { in_session xfconf-query -c xfce4-keyboard-shortcuts -p /commands/custom/override >/dev/null 2>&1; }
  wait_for 30 defaults_copied || fail "xfsettingsd wrote no shortcuts within 30 s"
}
press_keys() { press_on_x "$1"; }
dump_shortcuts() { in_session xfconf-query -c xfce4-keyboard-shortcuts -l -v; }
hold_key() {
  in_session xfconf-query -c xfce4-keyboard-shortcuts -n -t string -p "/commands/custom/$(accelerator "$1")" \
    -s "$(command_line "${@:3}")" || fail "xfconf-query could not add a shortcut"
}
free_key() {
  in_session xfconf-query -c xfce4-keyboard-shortcuts -r -p "/commands/custom/$(accelerator "$1")" ||
    fail "xfconf-query could not remove a shortcut"
}
