# Hyprland: a bind in the user's config, which Hyprland reloads itself once
# it is saved: ~/.config/hypr/hyprland.lua where that exists (Hyprland 0.55
# and later read it instead of hyprland.conf), else hyprland.conf. Hyprland
# writes its example config there at its first start; where there is none,
# the example is copied first, so that no key is lost.
desktop_name=Hyprland
hypr=${XDG_CONFIG_HOME:-$HOME/.config}/hypr
# Hyprland's example config, which a new user config starts from.
example=
for folder in $(printf '%s' "${XDG_DATA_DIRS:-/usr/local/share:/usr/share}" | tr ':' ' '); do
  for name in hyprland.lua hyprland.conf; do
    [ -z "$example" ] && [ -f "$folder/hypr/$name" ] && example=$folder/hypr/$name
  done
done
if [ -f "$hypr/hyprland.lua" ] || { [ ! -f "$hypr/hyprland.conf" ] && [ "${example##*.}" = lua ]; }; then
  config=$hypr/hyprland.lua mark="-- Brantivo's key (brantivo-key bind; brantivo-key remove takes it out)"
else
  config=$hypr/hyprland.conf mark="# Brantivo's key (brantivo-key bind; brantivo-key remove takes it out)"
fi

hypr_modifiers() { # SUPER ALT
  words=
  [ $key_super = 0 ] || words="$words SUPER"
  [ $key_ctrl = 0 ] || words="$words CTRL"
  [ $key_alt = 0 ] || words="$words ALT"
  [ $key_shift = 0 ] || words="$words SHIFT"
  printf '%s\n' "${words# }"
}
binding_line() {
  case $config in
    *.lua) printf 'hl.bind("%s + %s", hl.dsp.exec_cmd("%s"))\n' "$(hypr_modifiers | sed 's/ / + /g')" "$key_name" \
      "$(shell_word "$brantivo" | sed 's/\\/\\\\/g; s/"/\\"/g')" ;;
    *) printf 'bind = %s, %s, exec, %s\n' "$(hypr_modifiers)" "$key_name" "$(shell_word "$brantivo")" ;;
  esac
}
# A bind line's chord, canonical: "bind = SUPER ALT, B, ..." or
# hl.bind("SUPER + ALT + B", ...) once the config's variables are put in.
line_chord() {
  case $1 in
    hl.bind*) chord=$(printf '%s' "$1" | sed -n 's/^hl\.bind("\([^"]*\)".*/\1/p' | tr -d ' ') ;;
    *) chord=$(printf '%s' "$1" | sed -n 's/^bind[a-z]*[ \t]*=[ \t]*\([^,]*\),[ \t]*\([^,]*\),.*/\1 \2/p' |
      tr -s ' \t' '++') ;;
  esac
  [ -z "$chord" ] || canonical_chord "$chord"
}

own_key() {
  line=$(marked_line "$config" "$mark")
  [ -z "$line" ] || line_chord "$line"
}

# The binds Hyprland has, as hyprctl lists them in a running session (its
# modmask: 1 Shift, 4 Ctrl, 8 Alt, 64 Super), else those of the config.
holder_of() {
  if [ -n "${HYPRLAND_INSTANCE_SIGNATURE:-}" ] && command -v hyprctl >/dev/null 2>&1 &&
    listed=$(hyprctl binds 2>/dev/null) && [ -n "$listed" ]; then
    ours=$(marked_line "$config" "$mark")
    printf '%s\n' "$listed" | awk '
      /^bind/ { mask = 0; key = ""; what = "" }
      /^\tmodmask:/ { mask = $2 }
      /^\tkey:/ { key = $2 }
      /^\tdispatcher:/ { what = $2 }
      /^\targ:/ { sub(/^\targ: ?/, ""); chord = ""
        if (int(mask / 64) % 2) chord = chord "Super+"
        if (int(mask / 4) % 2) chord = chord "Ctrl+"
        if (int(mask / 8) % 2) chord = chord "Alt+"
        if (mask % 2) chord = chord "Shift+"
        print chord toupper(key) "\t" what " " $0 }' |
      while IFS='	' read -r chord what; do
        [ "$chord" = "$1" ] || continue
        [ -n "$ours" ] && [ "$(line_chord "$ours")" = "$1" ] && continue
        echo "Hyprland's bind '$what'"
        break
      done
    return
  fi
  [ -f "$config" ] || return 0
  # The config's variables ($mainMod = SUPER; local mainMod = "SUPER") put in.
  without_marked "$config" "$mark" | awk '
    /^[ \t]*\$[A-Za-z_]+[ \t]*=/ { name = $1; sub(/^[ \t]*/, "", name); v = $0; sub(/^[^=]*=[ \t]*/, "", v); conf[name] = v; next }
    /^[ \t]*local [A-Za-z_]+[ \t]*=[ \t]*"/ { split($0, w, "\""); name = $2; lua[name] = w[2]; next }
    { line = $0; sub(/^[ \t]+/, "", line)
      for (n in conf) gsub("\\" n, conf[n], line)
      for (n in lua) gsub(n " \\.\\. \"", "\"" lua[n], line)
      gsub(/" \.\. "/, "", line)
      if (line ~ /^(bind[a-z]*[ \t]*=|hl\.bind\(")/) print line }' |
    while IFS= read -r line; do
      [ "$(line_chord "$line")" = "$1" ] && { echo "'$line' in $config"; break; }
    done
}

write_binding() {
  if [ -f "$config" ]; then
    base=$(without_marked "$config" "$mark")
  else
    [ -n "$1" ] || return 0
    [ -n "$example" ] || fail "there is no $config, and no example config of Hyprland's to start one from: start Hyprland once, then bind again"
    base=$(cat "$example")
  fi
  {
    printf '%s\n' "$base"
    [ -z "$1" ] || printf '%s\n%s\n' "$mark" "$(binding_line)"
  } | replace_file "$config"
}

# Hyprland reloads its config when the file changes.
reload() { :; }
