# What sway and i3 share: a text config of bindsym lines, read from the first
# of their config files that exists, whose include lines name more, and
# read again on `msg reload`. The desktop's part sets user_configs (the
# user's files, in the order the desktop looks), new_config (the one made
# where none exists), system_configs, binding_line (Brantivo's bindsym
# line), msg (its command, swaymsg or i3-msg) and reload_key (its default
# config's key that reloads it). A user config made anew includes the
# system's first, so that none of its keys is lost: sway and i3 read only
# one config file.

reload() {
  if command -v "$msg" >/dev/null 2>&1 && "$msg" reload >/dev/null 2>&1; then return; fi
  note "$desktop_name did not answer $msg reload: reload its config yourself ($reload_key in its default config)"
}

# The key as bindsym names it: Mod4+Mod1+b.
bindsym_chord() {
  chord=
  [ $key_super = 0 ] || chord=${chord}Mod4+
  [ $key_ctrl = 0 ] || chord=${chord}Ctrl+
  [ $key_alt = 0 ] || chord=${chord}Mod1+
  [ $key_shift = 0 ] || chord=${chord}Shift+
  case $key_name in [A-Z]) printf '%s%s\n' "$chord" "$(lower_key)" ;; *) printf '%s%s\n' "$chord" "$key_name" ;; esac
}

mark="# Brantivo's key (brantivo-key bind; brantivo-key remove takes it out)"

# The config file the desktop reads: the user's first, else the system's.
read_config() {
  for file in $user_configs $system_configs; do
    [ -f "$file" ] && { echo "$file"; return; }
  done
}
written_config() {
  for file in $user_configs; do
    [ -f "$file" ] && { echo "$file"; return; }
  done
  echo "$new_config"
}

# Every line of FILE and of the files its include lines name (a glob, ~ and
# $HOME expanded, relative to the including file's folder), four deep at most.
config_lines() {
  [ -r "$1" ] && [ "${2:-0}" -lt 4 ] || return 0
  folder=$(dirname "$1")
  while IFS= read -r line || [ -n "$line" ]; do
    printf '%s\t%s\n' "$1" "$line"
    case $line in
      include[\ \	]*)
        pattern=$(printf '%s' "${line#include}" | sed "s/^[ \t]*//; s|^~/|$HOME/|; s|\\\$HOME|$HOME|g")
        case $pattern in /*) ;; *) pattern=$folder/$pattern ;; esac
        for included in $pattern; do
          [ -f "$included" ] && config_lines "$included" $((${2:-0} + 1))
        done ;;
    esac
  done <"$1"
}

# Each bindsym line's chord, canonical, with its file and the line:
# CHORD<tab>FILE<tab>LINE. $variables are those the config sets.
bindings() {
  file=$(read_config)
  [ -n "$file" ] || return 0
  config_lines "$file" | awk -F'\t' '
    { line = $2; sub(/^[ \t]+/, "", line) }
    line ~ /^set[ \t]+\$/ { split(line, w, /[ \t]+/); value[w[2]] = w[3]; next }
    line ~ /^bindsym[ \t]/ {
      n = split(line, w, /[ \t]+/)
      for (i = 2; i <= n && w[i] ~ /^--/; i++) ;
      chord = w[i]
      for (v in value) gsub("\\" v, value[v], chord)
      print chord "\t" $1 "\t" line
    }' | while IFS='	' read -r chord where line; do
      printf '%s\t%s\t%s\n' "$(canonical_chord "$chord")" "$where" "$line"
    done
}

own_key() {
  line=$(marked_line "$(written_config)" "$mark")
  [ -n "$line" ] || return 0
  set -- $line
  canonical_chord "$2"
}

holder_of() {
  ours=$(marked_line "$(written_config)" "$mark")
  bindings | while IFS='	' read -r chord where line; do
    [ "$chord" = "$1" ] && [ "$line" != "$ours" ] && { echo "'$line' in $where"; break; }
  done
}

made_anew="# Made by brantivo-key: the system's config, then Brantivo's key."
write_binding() {
  file=$(written_config)
  if [ -f "$file" ]; then
    base=$(without_marked "$file" "$mark")
  else
    base=
    for system in $system_configs; do
      [ -f "$system" ] && { base=$(printf '%s\ninclude %s' "$made_anew" "$system"); break; }
    done
  fi
  # A config that only the command made goes again with its binding.
  if [ -z "$1" ] && [ "$(printf '%s\n' "$base" | head -n 1)" = "$made_anew" ] && [ "$(printf '%s\n' "$base" | wc -l)" -le 2 ]; then
    remove_file "$file"
    return
  fi
  {
    [ -z "$base" ] || printf '%s\n' "$base"
    [ -z "$1" ] || printf '%s\n%s\n' "$mark" "$(binding_line)"
  } | replace_file "$file"
}
