# MATE: a custom shortcut in dconf, /org/mate/desktop/keybindings/brantivo/
# with name, action and binding, the form MATE's Keyboard Shortcuts make;
# mate-settings-daemon watches the folder. Its binding says <Mod4> for
# Super, which its grabs need.
desktop_name=MATE
. "$parts/gsettings_store.sh"
needs dconf gsettings
folder=/org/mate/desktop/keybindings/
ours=${folder}brantivo/
custom() { dconf read "$2$3"; } # get ENTRY KEY

own_key() {
  binding=$(dconf read "${ours}binding")
  [ -z "$binding" ] || canonical_gtk_chords "$binding" | head -n 1
}

holder_of() {
  held=$(schema_holders "$1" org.mate.Marco.global-keybindings org.mate.Marco.window-keybindings \
    org.mate.SettingsDaemon.plugins.media-keys)
  [ -z "$held" ] || { echo "$held"; return; }
  dconf list "$folder" 2>/dev/null | sed -n "s|^.*/\$|$folder&|p" | custom_holder "$1" "$ours"
}

# The entry's keys change together, in one change of dconf's (dconf load,
# and dconf reset -f): dconf takes it whole or not at all.
write_binding() {
  if [ -n "$1" ]; then
    change dconf load "$ours" <<EOF
[/]
name='Brantivo'
action=$(gvariant_string "$(shell_word "$brantivo")")
binding=$(gvariant_string "$(gtk_key | sed 's/<Super>/<Mod4>/')")
EOF
  else
    change dconf reset -f "$ours"
  fi
}
reload() { :; }
