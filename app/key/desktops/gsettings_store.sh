# What GNOME, Cinnamon and MATE share: their keys are GSettings (dconf)
# values, which their settings daemons watch, so that a change works at
# once. Brantivo's binding is a custom shortcut of its own name, brantivo.

# A text as a GVariant string: in single quotes, with \ and ' escaped.
gvariant_string() { printf "'%s'\n" "$(printf '%s' "$1" | sed "s/\\\\/\\\\\\\\/g; s/'/\\\\'/g")"; }
# The text of a GVariant string as GSettings prints it: in single quotes, or
# in double quotes where it holds a single quote, with \ escaping.
gvariant_text() { printf '%s\n' "$1" | sed "s/^'\\(.*\\)'\$/\\1/; t unescape; s/^\"\\(.*\\)\"\$/\\1/; :unescape; s/\\\\\\(.\\)/\\1/g"; }
# The strings of a GVariant string list (['a', 'b'] or @as []), one a line.
list_strings() { printf '%s\n' "$1" | grep -oE "'[^']*'" | sed "s/^'//; s/'\$//"; }
# A list of the strings on standard input.
as_list() {
  awk 'BEGIN { printf "[" } { printf "%s'"'"'%s'"'"'", (NR > 1 ? ", " : ""), $0 } END { print "]" }'
}
# A key's default: the schema's, read through GSettings' memory backend,
# which holds no user value.
schema_default() { GSETTINGS_BACKEND=memory gsettings get "$1" "$2"; }
# Changes a key (set SCHEMA KEY VALUE, or reset SCHEMA KEY), noting first
# how to put it back: its former value, or a reset where it held the
# schema's default, as a key the user never set does.
gsettings_change() {
  former=$(gsettings get "$2" "$3") || { why="cannot read $3 of $2"; return 1; }
  if [ "$former" = "$(schema_default "$2" "$3")" ]; then undo_with gsettings reset "$2" "$3"
  else undo_with gsettings set "$2" "$3" "$former"; fi
  change gsettings "$@"
}
# Where a list key is left holding its default, it is reset, so that the
# user's settings read as they did before Brantivo's entry.
set_list() { # SCHEMA KEY LIST
  if [ "$3" = "$(schema_default "$1" "$2")" ] ||
    { [ "$3" = "[]" ] && [ "$(schema_default "$1" "$2")" = "@as []" ]; }; then
    gsettings_change reset "$1" "$2"
  else
    gsettings_change set "$1" "$2" "$3"
  fi
}

# The keys of SCHEMA... that hold CHORD: "the shortcut 'KEY' (SCHEMA)".
# A schema that is not installed holds none.
schema_holders() { # CHORD SCHEMA...
  chord=$1
  shift
  for schema in "$@"; do
    gsettings list-recursively "$schema" 2>/dev/null | while read -r listed name value; do
      case $value in *'<'*) ;; *) continue ;; esac
      canonical_gtk_chords "$value" | grep -qxF "$chord" && echo "the shortcut '$name' ($listed)"
    done
  done | head -n 1
}

# Brantivo's custom shortcut and the others: each part defines custom
# (get ENTRY KEY reads a key of a custom shortcut; GNOME and Cinnamon also
# set ENTRY KEY VALUE and reset ENTRY KEY, through gsettings_change).

# The first custom shortcut named on standard input, but OURS, whose binding
# holds CHORD: "the custom shortcut NAME (ENTRY)".
custom_holder() { # CHORD OURS
  while read -r entry; do
    [ "$entry" != "$2" ] || continue
    canonical_gtk_chords "$(custom get "$entry" binding 2>/dev/null)" | grep -qxF "$1" &&
      { echo "the custom shortcut $(custom get "$entry" name) ($entry)"; break; }
  done
}
# The lines of OTHERS, then ENTRY where it is given, as a list.
entry_list() { # OTHERS [ENTRY]
  { [ -z "$1" ] || printf '%s\n' "$1"; [ -z "${2:-}" ] || echo "$2"; } | as_list
}
# Brantivo's custom shortcut ENTRY with its name, command and BINDING, then
# the list SCHEMA KEY of the OTHERS and it; where BINDING is empty, the list
# of the others, then ENTRY's keys reset.
write_custom() { # ENTRY BINDING SCHEMA KEY OTHERS
  if [ -n "$2" ]; then
    custom set "$1" name "'Brantivo'" &&
      custom set "$1" command "$(gvariant_string "$(shell_word "$brantivo")")" &&
      custom set "$1" binding "$2" &&
      set_list "$3" "$4" "$(entry_list "$5" "$1")"
  else
    set_list "$3" "$4" "$(entry_list "$5")" &&
      custom reset "$1" name && custom reset "$1" command && custom reset "$1" binding
  fi
}
