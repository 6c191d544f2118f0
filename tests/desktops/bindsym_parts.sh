# What the sway and i3 parts share: the user's config, whose bindsym lines
# the window manager reads again when asked to reload (msg: swaymsg or
# i3-msg), and a key in bindsym's form.
bindsym_chord() { # Super+Alt+B: Mod4+Mod1+b
  printf '%s%s' "$(spelled_modifiers "$1" + ctrl:Ctrl shift:Shift alt:Mod1 super:Mod4)" "$(key_name "$1")"
}
reload_config() { in_session "$msg" reload >/dev/null || fail "$msg reload failed"; }
dump_shortcuts() { cat "$config"; }
hold_key() {
  printf 'bindsym %s exec %s\n' "$(bindsym_chord "$1")" "$(command_line "${@:3}")" >>"$config"
  reload_config
}
free_key() {
  drop_lines "$config" "bindsym $(bindsym_chord "$1") exec "
  reload_config
}
