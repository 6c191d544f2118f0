# GNOME Shell 43, headless (its own virtual monitor, no display of ours),
# with Xwayland and a private system bus, and gnome-settings-daemon's
# media-keys plugin (gsd-media-keys), which runs the custom shortcuts: the
# shell takes the grabs only for the settings daemon's bus names. The keys go
# through mutter's remote desktop interface (remote_desktop_keys.py), a
# headless session's only keyboard. The shortcuts: dconf's
# /org/gnome/settings-daemon/plugins/media-keys/: custom-keybindings lists
# entries' paths, each with name, command and binding. Brantivo runs on
# Xwayland there, as an X11 program on GNOME does.
desktop_name="GNOME Shell"
desktop_packages=(gnome-shell gnome-settings-daemon dconf-cli)
desktop_programs=(/usr/bin/gnome-shell /usr/libexec/gsd-media-keys /usr/bin/dconf)
session_variables=(XDG_CURRENT_DESKTOP=GNOME XDG_SESSION_DESKTOP=gnome DESKTOP_SESSION=gnome XDG_SESSION_TYPE=wayland)

media_keys=/org/gnome/settings-daemon/plugins/media-keys
start_desktop() {
  start_system_bus
  local wayland_display=brantivo-$$
  start "$work/gnome-shell.log" gnome-shell --headless --virtual-monitor 1280x800 --wayland-display="$wayland_display"
  compositor=gnome-shell compositor_pid=$started
  wait_for 60 test -S "$run/$wayland_display" || fail "GNOME Shell made no Wayland display within 60 s"
  # Xwayland's display, and the authority file mutter made for it.
  xwayland_display() {
    local xwayland
    xwayland=$(pgrep -x Xwayland -s "$compositor_pid" | head -n 1) && [ -n "$xwayland" ] &&
      tr '\0' '\n' <"/proc/$xwayland/cmdline" | grep -m 1 -x ':[0-9]*'
  }
  wait_for 30 xwayland_display >/dev/null || fail "GNOME Shell started no Xwayland within 30 s"
  session_env+=(WAYLAND_DISPLAY="$wayland_display" DISPLAY="$(xwayland_display)"
    XAUTHORITY="$(ls "$run"/.mutter-Xwaylandauth.* | head -n 1)")
  wait_for 30 bus_name_owned org.gnome.Mutter.RemoteDesktop || fail "mutter offers no remote desktop interface"
  cp "$here/remote_desktop_keys.py" "$work/remote_desktop_keys.py"
  start_key_daemon gsd-media-keys env GDK_BACKEND=wayland /usr/libexec/gsd-media-keys
  wait_for 30 bus_name_owned org.gnome.SettingsDaemon.MediaKeys || fail "gsd-media-keys took no bus name within 30 s"
}
# (evdev_codes, the kernel's key codes, is tests/wayland/session.sh's.)
press_keys() {
  local codes
  evdev_codes "$1"
  in_session /usr/bin/python3 "$work/remote_desktop_keys.py" "${codes[@]}" </dev/null | sed -n 's/^pressed //p' ||
    fail "remote_desktop_keys.py could not press $1"
}
dump_shortcuts() { in_session dconf dump "$media_keys/"; }
# An entry as GNOME's Settings add one.
hold_key() { hold_listed_entry "$media_keys/custom-keybindings" "$media_keys/custom-keybindings" path "'$(accelerator "$1")'" "$@"; }
free_key() { free_listed_entries "$media_keys/custom-keybindings" "$1"; }
