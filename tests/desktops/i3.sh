# i3 on Xvfb: it reads the user's config, ~/.config/i3/config, which binds
# a key of the user's own, and reads it again on i3-msg reload; its keys
# come from xdotool, as from the Xvfb's keyboard. The session names i3's
# socket in I3SOCK, as i3 does for the programs it starts.
desktop_name=i3
desktop_packages=(i3-wm)
desktop_programs=(/usr/bin/i3 /usr/bin/i3-msg)
session_variables=(XDG_CURRENT_DESKTOP=i3 XDG_SESSION_DESKTOP=i3 DESKTOP_SESSION=i3 XDG_SESSION_TYPE=x11)
msg=i3-msg
. "$here/bindsym_parts.sh"

start_desktop() {
  start_x_display
  config=$run/.config/i3/config
  mkdir -p "$(dirname "$config")"
  # No bar and no first-run wizard.
  printf '# i3 config file (v4)\nfont fixed\nipc-socket %s\nbindsym Mod4+Return exec xterm\n' "$run/i3.sock" >"$config"
  [ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$run/.config"
  start_key_daemon i3 i3
  compositor=i3 compositor_pid=$started
  session_env+=(I3SOCK="$run/i3.sock")
  i3_answers() { in_session i3-msg -t get_version >/dev/null 2>&1; }
  wait_for 20 i3_answers || fail "i3 did not answer on its socket within 20 s"
}
press_keys() { press_on_x "$1"; }
