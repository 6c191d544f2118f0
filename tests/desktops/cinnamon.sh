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
# An entry as Cinnamon's Keyboard settings add one: the first free customN.
held_entries=()
hold_key() {
  local n=0
  while [ -n "$(in_session dconf list "$keybindings/custom-keybindings/custom$n/")" ]; do n=$((n + 1)); done
  local entry=$keybindings/custom-keybindings/custom$n/
  in_session dconf write "${entry}name" "'$2'" &&
    in_session dconf write "${entry}command" "'$(command_line "${@:3}")'" &&
    in_session dconf write "${entry}binding" "['$(accelerator "$1")']" &&
    dconf_list "$keybindings/custom-list" add "custom$n" || fail "dconf could not add a shortcut"
  held_entries+=("$1=custom$n")
}
free_key() {
  local held
  for held in "${held_entries[@]}"; do
    [ "${held%%=*}" = "$1" ] || continue
    dconf_list "$keybindings/custom-list" remove "${held#*=}" &&
      in_session dconf reset -f "$keybindings/custom-keybindings/${held#*=}/" || fail "dconf could not remove a shortcut"
  done
}
