# GNOME: a custom shortcut of gnome-settings-daemon's media keys, the one the
# Keyboard settings list under Custom Shortcuts: the path
# .../custom-keybindings/brantivo/ in the list custom-keybindings, with its
# name, command and binding.
desktop_name=GNOME
. "$parts/gsettings_store.sh"
needs gsettings
media=org.gnome.settings-daemon.plugins.media-keys
ours=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/brantivo/
custom() { # get|set|reset PATH KEY [VALUE]
  if [ "$1" = get ]; then gsettings get "$media.custom-keybinding:$2" "$3"
  else gsettings_change "$1" "$media.custom-keybinding:$2" "$3" ${4+"$4"}; fi
}
gsettings list-keys "$media" >/dev/null 2>&1 ||
  fail "GNOME's media-keys settings ($media) are not installed (package gnome-settings-daemon-common)"
paths() { list_strings "$(gsettings get "$media" custom-keybindings)"; }

own_key() {
  paths | grep -qxF "$ours" || return 0
  canonical_gtk_chords "$(custom get "$ours" binding)" | head -n 1
}

holder_of() {
  held=$(schema_holders "$1" org.gnome.desktop.wm.keybindings org.gnome.shell.keybindings \
    org.gnome.mutter.keybindings org.gnome.mutter.wayland.keybindings "$media")
  [ -z "$held" ] || { echo "$held"; return; }
  paths | custom_holder "$1" "$ours"
}

write_binding() {
  write_custom "$ours" "${1:+$(gvariant_string "$(gtk_key)")}" \
    "$media" custom-keybindings "$(paths | grep -vxF "$ours")"
}
reload() { :; }
