# Cinnamon: a custom keybinding of its own keybindings settings, the one its
# Keyboard settings list under Custom Shortcuts: brantivo in custom-list, with
# the name, command and binding (a list) of
# .../custom-keybindings/brantivo/.
desktop_name=Cinnamon
. "$parts/gsettings_store.sh"
needs gsettings
keys=org.cinnamon.desktop.keybindings
ours=brantivo
custom() { gsettings "$1" "$keys.custom-keybinding:/org/cinnamon/desktop/keybindings/custom-keybindings/$2/" "$3" ${4+"$4"}; }
gsettings list-keys "$keys" >/dev/null 2>&1 ||
  fail "Cinnamon's keybinding settings ($keys) are not installed (package cinnamon-desktop-data)"
names() { list_strings "$(gsettings get "$keys" custom-list)"; }

own_key() {
  names | grep -qxF "$ours" || return 0
  canonical_gtk_chords "$(custom get "$ours" binding)" | head -n 1
}

holder_of() {
  held=$(schema_holders "$1" "$keys.wm" "$keys.media-keys")
  [ -z "$held" ] || { echo "$held"; return; }
  names | while read -r name; do
    [ "$name" != "$ours" ] || continue
    canonical_gtk_chords "$(custom get "$name" binding 2>/dev/null)" | grep -qxF "$1" &&
      { echo "the custom shortcut $(custom get "$name" name) ($name)"; break; }
  done
}

write_binding() {
  others=$(names | grep -vxF "$ours")
  if [ -n "$1" ]; then
    custom set "$ours" name "'Brantivo'" &&
      custom set "$ours" command "$(gvariant_string "$(shell_word "$brantivo")")" &&
      custom set "$ours" binding "[$(gvariant_string "$(gtk_key)")]" &&
      set_list "$keys" custom-list "$({ [ -z "$others" ] || printf '%s\n' "$others"; echo "$ours"; } | as_list)"
  else
    set_list "$keys" custom-list "$({ [ -z "$others" ] || printf '%s\n' "$others"; } | as_list)" &&
      custom reset "$ours" name && custom reset "$ours" command && custom reset "$ours" binding
  fi
}
reload() { :; }
