# sway, headless, without Xwayland: it reads the user's config,
# ~/.config/sway/config, which binds a key of the user's own, and reads it
# again on swaymsg reload. Its keys come from wtype's virtual keyboard, which
# sway's seat takes as a keyboard of its own. The clipboard is Wayland's.
desktop_name=sway
desktop_packages=(sway wtype wl-clipboard)
desktop_programs=(/usr/bin/sway /usr/bin/swaymsg /usr/bin/wtype /usr/bin/wl-copy)
session_variables=(XDG_CURRENT_DESKTOP=sway XDG_SESSION_DESKTOP=sway DESKTOP_SESSION=sway XDG_SESSION_TYPE=wayland)
wayland_clipboard=yes
msg=swaymsg
. "$here/bindsym_parts.sh"

start_desktop() {
  config=$run/.config/sway/config
  mkdir -p "$(dirname "$config")"
  printf 'bindsym Mod4+Return exec foot\n' >"$config"
  # (tests/wayland/session.sh starts it: the config gets the lines that say
  # when it is ready.)
  compositor=sway with_x= log=$work/sway.log sway_config=$config
  start_compositor
  [ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$run/.config"
  compositor_started || exit $?
  session_env+=(WAYLAND_DISPLAY="$(compositor_env WAYLAND_DISPLAY)" SWAYSOCK="$(compositor_env SWAYSOCK)")
}
press_keys() { press_with_wtype "$1"; }
