# labwc: a keybind in the user's rc.xml (~/.config/labwc/rc.xml), then
# labwc --reconfigure. labwc started with -m (--merge-config, as Raspberry Pi
# OS starts it) reads the user's rc.xml on top of the system's
# (/etc/xdg/labwc/rc.xml); a plain labwc reads only the first it finds, the
# user's before the system's, and its own built-in keys only where the file
# it reads binds no key (or asks for them with <default />). So a user rc.xml
# made anew for a plain labwc starts as a copy of the system's, or with
# <default />, and no key is lost either way. Brantivo's keybind is one line
# of its own, marked with a comment.
desktop_name=labwc
user_rc=${XDG_CONFIG_HOME:-$HOME/.config}/labwc/rc.xml
system_rc=$(system_config labwc/rc.xml)
mark='<!-- brantivo-key -->'
# labwc's own keys where no rc.xml binds one (its rc.xml in the docs).
built_in_keys="A-Tab A-S-Tab W-Return A-F4 W-a W-d W-F4 W-Left W-Right W-Up W-Down A-space"

# Whether the running labwc merges (-m): its command line, where LABWC_PID
# names it.
merging() {
  [ -n "${LABWC_PID:-}" ] && [ -r "/proc/$LABWC_PID/cmdline" ] &&
    tr '\0' '\n' <"/proc/$LABWC_PID/cmdline" | grep -qxE -- '-m|--merge-config'
}
# The rc.xml files this labwc reads.
read_files() {
  if merging; then
    for file in "$user_rc" "$system_rc"; do [ -n "$file" ] && [ -f "$file" ] && echo "$file"; done
  elif [ -f "$user_rc" ]; then echo "$user_rc"
  elif [ -n "$system_rc" ]; then echo "$system_rc"
  fi
}
# Each keybind: CHORD<tab>FILE<tab>WHAT (the keybind with its first action
# and command; comments left out, a keybind may span lines).
keybinds() {
  has_keybind= wants_default=
  for file in $(read_files); do
    listed=$(tr '\n' ' ' <"$file" | sed 's/<!--\([^-]\|-[^-]\)*-->//g' | awk -v RS='</keybind>' '
      match($0, /<keybind[^>]*key="[^"]*"/) {
        chord = substr($0, RSTART, RLENGTH); sub(/.*key="/, "", chord); sub(/"$/, "", chord)
        body = substr($0, RSTART + RLENGTH); what = ""
        if (match(body, /<action[^>]*name="[^"]*"/)) { what = substr(body, RSTART, RLENGTH); sub(/.*name="/, "", what); sub(/"$/, "", what) }
        if (match(body, /command="[^"]*"/)) { run = substr(body, RSTART + 9, RLENGTH - 10); what = what ": " run }
        else if (match(body, /<command>[^<]*<\/command>/)) { run = substr(body, RSTART + 9, RLENGTH - 19); what = what ": " run }
        print chord "\t" what
      }')
    [ -z "$listed" ] || has_keybind=yes
    printf '%s\n' "$listed" | while IFS='	' read -r chord what; do
      [ -n "$chord" ] || continue
      printf '%s\t%s\t%s\n' "$(canonical_chord "$(printf '%s' "$chord" | tr '-' '+')")" "$file" "keybind $chord ($what)"
    done
    ! grep -q '<default */>' "$file" || wants_default=yes
  done
  if [ -z "$has_keybind" ] || [ -n "$wants_default" ]; then
    for chord in $built_in_keys; do
      printf '%s\t%s\t%s\n' "$(canonical_chord "$(printf '%s' "$chord" | tr '-' '+')")" "labwc itself" "its built-in $chord"
    done
  fi
}

labwc_chord() {
  chord=
  [ $key_super = 0 ] || chord=${chord}W-
  [ $key_ctrl = 0 ] || chord=${chord}C-
  [ $key_alt = 0 ] || chord=${chord}A-
  [ $key_shift = 0 ] || chord=${chord}S-
  case $key_name in [A-Z]) printf '%s%s\n' "$chord" "$(lower_key)" ;; *) printf '%s%s\n' "$chord" "$key_name" ;; esac
}
# The command in XML: labwc splits it as a shell does.
xml_text() { printf '%s' "$1" | sed 's/&/\&amp;/g; s/</\&lt;/g; s/>/\&gt;/g; s/"/\&quot;/g'; }
keybind_line() {
  printf '    <keybind key="%s"><action name="Execute" command="%s" /></keybind>%s\n' \
    "$(labwc_chord)" "$(xml_text "$(shell_word "$brantivo")")" "$mark"
}

own_key() {
  [ -f "$user_rc" ] || return 0
  chord=$(grep -F "$mark" "$user_rc" | head -n 1 | sed -n 's/.*key="\([^"]*\)".*/\1/p')
  [ -z "$chord" ] || canonical_chord "$(printf '%s' "$chord" | tr '-' '+')"
}

holder_of() {
  keybinds | while IFS='	' read -r chord where what; do
    [ "$chord" = "$1" ] || continue
    chord_written=${what#keybind }
    [ "$where" = "$user_rc" ] && grep -F "$mark" "$user_rc" | grep -qF "key=\"${chord_written%% *}\"" && continue
    echo "$what in $where"
    break
  done
}

# Brantivo's line goes before the first </keyboard>, or in a <keyboard> of
# its own before </labwc_config>.
write_binding() {
  if [ -f "$user_rc" ]; then
    grep -q '</labwc_config>' "$user_rc" || fail "$user_rc has no </labwc_config>: an odd rc.xml, left as it is"
    base=$(grep -vF "$mark" "$user_rc")
    # A file that only the command made, and nobody changed since, goes
    # again with its keybind: the made one, or the copy of the system's.
    if [ -z "$1" ] && grep -q '^<!-- Made by brantivo-key' "$user_rc" &&
      { [ "$(printf '%s\n' "$base" | grep -cvE '^ *(<\?xml.*|<!-- Made by brantivo-key -->|</?labwc_config>|</?keyboard>|<default />)? *$')" = 0 ] ||
        { [ -n "$system_rc" ] && [ "$(printf '%s\n' "$base" | grep -v '^<!-- Made by brantivo-key')" = "$(cat "$system_rc")" ]; }; }; then
      remove_file "$user_rc"
      return
    fi
  elif merging || [ -z "$system_rc" ]; then
    [ -n "$1" ] || return 0
    base=$(printf '<?xml version="1.0"?>\n<!-- Made by brantivo-key -->\n<labwc_config>\n  <keyboard>\n%s\n  </keyboard>\n</labwc_config>' \
      "$(merging || echo '    <default />')")
  else
    [ -n "$1" ] || return 0
    # (The mark goes after the XML declaration, which must come first.)
    base=$(awk -v mark="<!-- Made by brantivo-key from $system_rc -->" \
      'NR == 1 && /^<\?xml/ { print; print mark; next } NR == 1 { print mark } { print }' "$system_rc")
    grep -q '</labwc_config>' "$system_rc" || fail "$system_rc has no </labwc_config>: cannot make a user rc.xml from it"
  fi
  line=
  [ -z "$1" ] || line=$(keybind_line)
  printf '%s\n' "$base" | awk -v line="$line" '
    !done && line != "" && /<\/keyboard>/ { sub(/<\/keyboard>/, line "\n  </keyboard>"); done = 1 }
    !done && line != "" && /<\/labwc_config>/ { sub(/<\/labwc_config>/, "  <keyboard>\n" line "\n  </keyboard>\n</labwc_config>"); done = 1 }
    { print }' | replace_file "$user_rc"
}

reload() {
  if [ -n "${LABWC_PID:-}" ] && command -v labwc >/dev/null 2>&1 && labwc --reconfigure >/dev/null 2>&1; then return; fi
  note "labwc was not asked to reload (LABWC_PID is not set): run labwc --reconfigure in its session"
}
