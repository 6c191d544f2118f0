# Hyprland, started on Mesa's software renderer: it reads the user's config,
# ~/.config/hypr/hyprland.conf, which binds a key of the user's own, and
# reads it again itself when it changes. Its keys come from wtype's virtual
# keyboard; the clipboard is Wayland's. Hyprland wants a GPU's render node:
# on a machine without one it ends at its start, and the test is skipped
# with its reason.
desktop_name=Hyprland
desktop_packages=(hyprland wtype wl-clipboard)
desktop_programs=(/usr/bin/Hyprland /usr/bin/hyprctl /usr/bin/wtype /usr/bin/wl-copy)
session_variables=(XDG_CURRENT_DESKTOP=Hyprland XDG_SESSION_DESKTOP=Hyprland XDG_SESSION_TYPE=wayland)
wayland_clipboard=yes

start_desktop() {
  config=$run/.config/hypr/hyprland.conf
  mkdir -p "$(dirname "$config")"
  printf '$mainMod = SUPER\nbind = $mainMod, Q, exec, kitty\n' >"$config"
  compositor=hyprland with_x= log=$work/hyprland.log hyprland_config=$config
  start_compositor
  [ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$run/.config"
  local status=0
  compositor_started || status=$?
  if [ $status -eq 77 ]; then skipped=$gpu_wanted; echo "SKIPPED: $gpu_wanted"; exit 77; fi
  session_env+=(WAYLAND_DISPLAY="$(compositor_env WAYLAND_DISPLAY)"
    HYPRLAND_INSTANCE_SIGNATURE="$(compositor_env HYPRLAND_INSTANCE_SIGNATURE)")
}
press_keys() { press_with_wtype "$1"; }
dump_shortcuts() { cat "$config"; }
hypr_chord() { # SUPER ALT, B
  local words
  words=$(spelled_modifiers "$1" ' ' super:SUPER ctrl:CTRL alt:ALT shift:SHIFT)
  printf '%s, %s' "${words% }" "$(key_name "$1" | tr '[:lower:]' '[:upper:]')"
}
hold_key() {
  printf 'bind = %s, exec, %s\n' "$(hypr_chord "$1")" "$(command_line "${@:3}")" >>"$config"
  sleep 0.5 # (Hyprland reads its config again once it has changed.)
}
free_key() {
  drop_lines "$config" "bind = $(hypr_chord "$1"), exec, "
  sleep 0.5
}
