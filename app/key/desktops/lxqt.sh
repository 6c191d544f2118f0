# LXQt: a section of lxqt-globalkeysd's settings,
# ~/.config/lxqt/globalkeyshortcuts.conf: [Meta%2BAlt%2BB.N] with Enabled,
# Comment and Exec, the form LXQt's Shortcut Keys make. Brantivo's section
# has the comment "Brantivo (brantivo-key)". While the daemon runs, the
# change goes through its D-Bus interface, as the Shortcut Keys dialog's
# does: the daemon grabs the key at once and writes the file itself. It
# keeps its shortcuts in memory and writes them all at every change, so a
# section written into the file beside it would be gone at the next change.
# Without the daemon the file is edited: it reads the file when it starts.
# Without a user file the daemon reads the system's; one made anew starts
# as a copy of that.
desktop_name=LXQt
user_file=${XDG_CONFIG_HOME:-$HOME/.config}/lxqt/globalkeyshortcuts.conf
system_file=$(system_config lxqt/globalkeyshortcuts.conf)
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
  [ $key_ctrl = 0 ] || chord=${chord}Control%2B
  [ $key_alt = 0 ] || chord=${chord}Alt%2B
  [ $key_shift = 0 ] || chord=${chord}Shift%2B
  printf '%s%s\n' "$chord" "$key_name"
}

# The daemon, where it runs on the session bus.
daemon=org.lxqt.global_key_shortcuts
daemon_runs() {
  command -v dbus-send >/dev/null 2>&1 &&
    dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
      org.freedesktop.DBus.NameHasOwner string:"$daemon" 2>/dev/null | grep -q true
}
# Calls METHOD of the daemon: its answer is in reply; where the call fails,
# the first line dbus-send said is in why.
daemon_call() { # METHOD ARG...
  method=$1
  shift
  reply=$(dbus-send --session --print-reply --dest="$daemon" /daemon "$daemon.daemon.$method" "$@" 2>&1) && return 0
  why=$(printf '%s\n' "$reply" | sed -n '/./{p;q;}')
  return 1
}
# The daemon's command actions with Brantivo's comment, from getAllActions'
# reply on standard input (id, then shortcut, description, enabled, type and
# the command line): ID<tab>SHORTCUT<tab>COMMAND, a line each. The daemon
# prints the command line with a word that holds a space or a quote in
# single quotes; Brantivo's actions are one word.
own_actions() {
  awk -v mark="$comment" '
    $1 == "uint64" { id = $2; n = 0; next }
    $1 == "string" { value = substr($0, index($0, "\"") + 1); sub(/"$/, "", value); field[++n] = value
      if (n == 4 && field[2] == mark && field[3] == "command") {
        run = field[4]
        if (run ~ /^'\''.*'\''$/) run = substr(run, 2, length(run) - 2)
        print id "\t" field[1] "\t" run
      } }'
}
# Brantivo's action SHORTCUT COMMAND added again, where the daemon holds
# none such (a removal it refused, or whose answer was lost, may have left
# it there).
restore_action() { # SHORTCUT COMMAND
  daemon_call getAllActions || return 1
  printf '%s\n' "$reply" | own_actions | cut -f2- | grep -qxF "$1	$2" ||
    daemon_call addCommandAction string:"$1" string:"$2" array:string: string:"$comment"
}
# The new action first, then the former ones out, each with how to add it
# again: a run that fails leaves the daemon's actions as they were (but for
# their ids, which the daemon gives).
write_binding_through_daemon() {
  [ ! -f "$user_file" ] || cp -p "$user_file" "$user_file.brantivo-key-backup" || return 1
  daemon_call getAllActions || return 1
  former=$(printf '%s\n' "$reply" | own_actions)
  if [ -n "$1" ]; then
    shortcut=$(lxqt_chord | sed 's/%2B/+/g')
    daemon_call addCommandAction string:"$shortcut" string:"$brantivo" array:string: string:"$comment" || return 1
    # (The reply: the shortcut it took, empty where it took none, and the
    # action's id, 0 where it added none.)
    added=$(printf '%s\n' "$reply" | sed -n 's/^ *uint64 //p')
    [ "${added:-0}" = 0 ] || undo_with daemon_call removeAction uint64:"$added"
    printf '%s\n' "$reply" | grep -q '^ *string ".' || { why="lxqt-globalkeysd took no key for $shortcut"; return 1; }
  fi
  while IFS='	' read -r id old_shortcut run; do
    [ -n "$id" ] || continue
    undo_with restore_action "$old_shortcut" "$run"
    daemon_call removeAction uint64:"$id" || return 1
  done <<LIST
$former
LIST
}

write_binding() {
  if daemon_runs; then
    write_binding_through_daemon "$1"
    return
  fi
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
  daemon_runs ||
    note "lxqt-globalkeysd is not running; it reads its settings when it starts: the key works from your next login on"
}
