# Cinnamon 5.6: the cinnamon shell (window manager and panel in one, on
# muffin) on Xvfb, with a private system bus; its keys come from xdotool. Its
# custom shortcuts are dconf's /org/cinnamon/desktop/keybindings/: the list
# custom-list names entries, each with name, command and binding (a list of
# accelerators) under custom-keybindings/<entry>/.
desktop_name=Cinnamon
desktop_packages=(cinnamon dconf-cli)
desktop_programs=(/usr/bin/cinnamon /usr/bin/dconf)
session_variables=(XDG_CURRENT_DESKTOP=X-Cinnamon XDG_SESSION_DESKTOP=cinnamon DESKTOP_SESSION=cinnamon XDG_SESSION_TYPE=x11)

keybindings=/org/cinnamon/desktop/keybindings
start_desktop() {
  start_system_bus
  start_x_display
  start_key_daemon cinnamon cinnamon --replace --sm-disable
  compositor=cinnamon compositor_pid=$started
  wait_for 60 grep -q 'Cinnamon took .* to start' "$work/cinnamon.log" || fail "Cinnamon did not start within 60 s"
}
press_keys() { press_on_x "$1"; }
dump_shortcuts() { in_session dconf dump "$keybindings/"; }
# An entry as Cinnamon's Keyboard settings add one.
hold_key() { hold_listed_entry "$keybindings/custom-keybindings" "$keybindings/custom-list" name "['$(accelerator "$1")']" "$@"; }
free_key() { free_listed_entries "$keybindings/custom-list" "$1"; }
