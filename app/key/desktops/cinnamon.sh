# Cinnamon: a custom keybinding of its own keybindings settings, the one its
# Keyboard settings list under Custom Shortcuts: an entry customN in
# custom-list, with the name, command and binding (a list) of
# .../custom-keybindings/customN/. Brantivo's is the entry whose command is
# this brantivo. The entry is named as Cinnamon's settings name theirs: they
# read the number of every entry but __dummy__ when they add one, and
# Cinnamon drops the grabs only of entries whose name holds "custom" when the
# list changes. Cinnamon reads the entries again only when custom-list
# changes, so a change to an entry is followed by one of the list.
desktop_name=Cinnamon
. "$parts/gsettings_store.sh"
needs gsettings
keys=org.cinnamon.desktop.keybindings
custom() { # get|set|reset ENTRY KEY [VALUE]
  schema=$keys.custom-keybinding:/org/cinnamon/desktop/keybindings/custom-keybindings/$2/
  if [ "$1" = get ]; then gsettings get "$schema" "$3"
  else gsettings_change "$1" "$schema" "$3" ${4+"$4"}; fi
}
gsettings list-keys "$keys" >/dev/null 2>&1 ||
  fail "Cinnamon's keybinding settings ($keys) are not installed (package cinnamon-desktop-data)"
names() { list_strings "$(gsettings get "$keys" custom-list)"; }
command=$(shell_word "$brantivo")
ours() {
  names | while read -r name; do
    [ "$name" != __dummy__ ] && [ "$(gvariant_text "$(custom get "$name" command 2>/dev/null)")" = "$command" ] &&
      { echo "$name"; break; }
  done
}

own_key() {
  ours=$(ours)
  [ -z "$ours" ] || canonical_gtk_chords "$(custom get "$ours" binding)" | head -n 1
}

holder_of() {
  held=$(schema_holders "$1" "$keys.wm" "$keys.media-keys")
  [ -z "$held" ] || { echo "$held"; return; }
  names | grep -vxF __dummy__ | custom_holder "$1" "$(ours)"
}

write_binding() {
  ours=$(ours)
  others=$(names | grep -vxF "${ours:-__none__}")
  without_ours=$(entry_list "$others")
  if [ -n "$1" ]; then
    if [ -z "$ours" ]; then
      # The first free number, as Cinnamon's settings take it.
      n=0
      while names | grep -qxF "custom$n" || [ -n "$(custom get "custom$n" command 2>/dev/null | tr -d "'")" ]; do
        n=$((n + 1))
      done
      ours=custom$n
    else
      # (Brantivo's entry leaves the list for a moment: Cinnamon then reads
      # its new binding when it comes back.)
      set_list "$keys" custom-list "$without_ours" || return 1
    fi
  fi
  write_custom "$ours" "${1:+[$(gvariant_string "$(gtk_key)")]}" "$keys" custom-list "$others"
}
reload() { :; }
