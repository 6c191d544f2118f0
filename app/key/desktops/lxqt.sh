# LXQt: a section of lxqt-globalkeysd's settings,
# ~/.config/lxqt/globalkeyshortcuts.conf: [Meta%2BAlt%2BB.N] with Enabled,
# Comment and Exec, the form LXQt's Shortcut Keys make. Brantivo's section
# has the comment "Brantivo (brantivo-key)". Without a user file the daemon
# reads the system's; one made anew starts as a copy of that. The daemon
# reads the file when it starts, so the key works from the next login (or
# the daemon's next start) on.
desktop_name=LXQt
user_file=${XDG_CONFIG_HOME:-$HOME/.config}/lxqt/globalkeyshortcuts.conf
system_file=
for folder in $(printf '%s' "${XDG_CONFIG_DIRS:-/etc/xdg}" | tr ':' ' '); do
  [ -f "$folder/lxqt/globalkeyshortcuts.conf" ] && { system_file=$folder/lxqt/globalkeyshortcuts.conf; break; }
done
comment="Brantivo (brantivo-key)"
read_file() { if [ -f "$user_file" ]; then echo "$user_file"; else echo "$system_file"; fi; }

# Each section: CHORD<tab>ENABLED<tab>COMMENT<tab>EXEC<tab>SECTION.
sections() {
  file=$(read_file)
  [ -n "$file" ] && [ -f "$file" ] || return 0
  awk '
    function flush() { if (section != "") print section "\t" enabled "\t" note "\t" run }
    /^\[/ { flush(); section = substr($0, 2, length($0) - 2); enabled = "true"; note = ""; run = ""; next }
    /^Enabled=/ { enabled = substr($0, 9) }
    /^Comment=/ { note = substr($0, 9) }
    /^Exec=/ { run = substr($0, 6) }
    END { flush() }' "$file" | while IFS='	' read -r section enabled note run; do
      chord=$(printf '%s' "${section%.*}" | sed 's/%2B/+/g; s/%2b/+/g')
      printf '%s\t%s\t%s\t%s\t%s\n' "$(canonical_chord "$chord")" "$enabled" "$note" "$run" "$section"
    done
}

own_key() {
  sections | while IFS='	' read -r chord enabled note run section; do
    [ "$note" = "$comment" ] && { echo "$chord"; break; }
  done
}

holder_of() {
  sections | while IFS='	' read -r chord enabled note run section; do
    [ "$note" != "$comment" ] && [ "$enabled" = true ] && [ "$chord" = "$1" ] &&
      { echo "'${note:-$run}' ([$section] in $(read_file))"; break; }
  done
}

lxqt_chord() {
  chord=
  [ $key_super = 0 ] || chord=${chord}Meta%2B
  [ $key_ctrl = 0 ] || chord=${chord}Ctrl%2B
  [ $key_alt = 0 ] || chord=${chord}Alt%2B
  [ $key_shift = 0 ] || chord=${chord}Shift%2B
  printf '%s%s\n' "$chord" "$key_name"
}

write_binding() {
  source_file=$(read_file)
  if [ -n "$source_file" ] && [ -f "$source_file" ]; then
    # The file without Brantivo's section.
    base=$(awk -v mark="Comment=$comment" '
      /^\[/ { if (held != "" && !ours) printf "%s", held; held = ""; ours = 0 }
      { held = held $0 "\n" }
      $0 == mark { ours = 1 }
      END { if (held != "" && !ours) printf "%s", held }' "$source_file")
  else
    base=
  fi
  [ -n "$1" ] || [ -f "$user_file" ] || return 0
  {
    [ -z "$base" ] || printf '%s\n' "$base"
    # (The daemon numbers a chord's actions; Brantivo's takes a number of its own.)
    [ -z "$1" ] || printf '\n[%s.%s]\nComment=%s\nEnabled=true\nExec=%s\n' "$(lxqt_chord)" 90 "$comment" "$brantivo"
  } | replace_file "$user_file"
}

reload() {
  note "lxqt-globalkeysd reads its settings when it starts: the key works from your next login on (or restart lxqt-globalkeysd)"
}
