# Xfce: a custom command shortcut in the xfconf channel
# xfce4-keyboard-shortcuts, /commands/custom/<Super><Alt>b, whose value is
# the command; xfsettingsd watches the channel. Brantivo's is the one whose
# command is this brantivo. Xfce's window manager keys are in the same
# channel, under /xfwm4/custom.
desktop_name=Xfce
needs xfconf-query
channel=xfce4-keyboard-shortcuts
command=$(shell_word "$brantivo")
# Each shortcut's property and value, as xfconf-query lists them.
shortcuts() { xfconf-query -c "$channel" -l -v 2>/dev/null | grep -E '^/(commands|xfwm4)/custom/<'; }
chord_of() { canonical_gtk_chords "${1##*/}" | head -n 1; }

own_key() {
  shortcuts | while read -r property value; do
    case $property in /commands/custom/*) [ "$value" = "$command" ] && { chord_of "$property"; break; } ;; esac
  done
}

holder_of() {
  shortcuts | while read -r property value; do
    case $property in /commands/custom/*) [ "$value" != "$command" ] || continue ;; esac
    [ -n "$value" ] && [ "$(chord_of "$property")" = "$1" ] && { echo "'$value' ($property)"; break; }
  done
}

write_binding() {
  # Until xfsettingsd has filled the channel with Xfce's defaults (it marks
  # that with /commands/custom/override), a shortcut set here would be wiped
  # when it does.
  [ "$(xfconf-query -c "$channel" -p /commands/custom/override 2>/dev/null)" = true ] ||
    fail "Xfce's settings daemon has not set up the shortcuts yet (is xfsettingsd running?): log in to Xfce, then bind again"
  # The new shortcut first, then the former ones out: the key is never
  # left unbound between them.
  new=
  if [ -n "$1" ]; then
    new=/commands/custom/$(gtk_key)
    if former=$(xfconf-query -c "$channel" -p "$new" 2>/dev/null); then
      undo_with xfconf-query -c "$channel" -n -t string -p "$new" -s "$former"
    else
      undo_with xfconf-query -c "$channel" -r -p "$new"
    fi
    change xfconf-query -c "$channel" -n -t string -p "$new" -s "$command" || return 1
  fi
  while read -r property value; do
    case $property in /commands/custom/*) ;; *) continue ;; esac
    [ "$value" = "$command" ] && [ "$property" != "$new" ] || continue
    undo_with xfconf-query -c "$channel" -n -t string -p "$property" -s "$value"
    change xfconf-query -c "$channel" -r -p "$property" || return 1
  done <<EOF
$(shortcuts)
EOF
}
reload() { :; }
