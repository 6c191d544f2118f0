# KDE Plasma on Wayland: KWin headless (--virtual), whose global shortcuts
# service (kglobalaccel) lives inside it, on a private session bus. The
# package's default key is read by Plasma 5.27 from the installed
# share/kglobalaccel, by Plasma 6 from share/applications (the prefix's share
# is in XDG_DATA_DIRS, as /usr/share is for the package). Keys come through
# KWin's fake input protocol (kwin_keys, built with the Wayland tests),
# which KWin offers to a program whose launcher entry asks for it. The
# desktop's shortcuts are kglobalaccel's whole state, read over D-Bus.
kwin_version=$(dpkg-query -W -f='${Version}' kwin-wayland 2>/dev/null | sed 's/^[0-9]*://; s/-.*//')
desktop_name="KDE Plasma (KWin $kwin_version)"
desktop_packages=(kwin-wayland python3-dbus)
desktop_programs=(/usr/bin/kwin_wayland "$build/tests/wayland/kwin_keys")
session_variables=(XDG_CURRENT_DESKTOP=KDE KDE_SESSION_VERSION="${kwin_version%%.*}" XDG_SESSION_DESKTOP=KDE
  DESKTOP_SESSION=plasmawayland XDG_SESSION_TYPE=wayland)
wayland_clipboard=yes
package_default=yes

# The probe that tells the desktop hears keys runs its command only as a
# launcher entry kglobalaccel loaded when it started, from share/kglobalaccel
# (one given a key over D-Bus only holds the key, and one marked NoDisplay is
# not loaded): it is put there first, with the probe's key as its default,
# and hold_key gives it the key again.
probe_entry=brantivo-test-probe.desktop
# Plasma 6 reads the default key from the installed applications, also
# from one installed while the session runs: the copy for Plasma 5 is taken
# away, so that the test shows that it does, and the launcher entry is
# installed only once the session runs (install_while_the_session_runs).
# Plasma 5.27 takes its default from the entry installed before KWin starts,
# as at a new login.
[ "${kwin_version%%.*}" -lt 6 ] || installed_while_running=yes
start_desktop() {
  session_env+=(XDG_DATA_DIRS="$prefix/share:/usr/local/share:/usr/share")
  if [ -n "${installed_while_running:-}" ]; then
    rm "$prefix/share/kglobalaccel/brantivo.desktop"
    mv "$prefix/share/applications/brantivo.desktop" "$work/brantivo.desktop.package"
  fi
  mkdir -p "$run/.local/share/kglobalaccel"
  printf '[Desktop Entry]\nType=Application\nName=Brantivo test probe\nExec=touch %s\nX-KDE-Shortcuts=%s\n' \
    "$run/probe-ran" "$(qt_key "$probe_key")" >"$run/.local/share/kglobalaccel/$probe_entry"
  [ ${#as_user[@]} -eq 0 ] || chown -R "$user:" "$run/.local"
  cp "$build/tests/wayland/kwin_keys" "$work/kwin_keys"
  cp "$here/kglobalaccel.py" "$work/kglobalaccel.py"
  compositor=kwin with_x= log=$work/kwin.log
  # (tests/wayland/session.sh starts it, and writes the keys' launcher entry.)
  start_compositor
  compositor_started || exit $?
  session_env+=(WAYLAND_DISPLAY="$(compositor_env WAYLAND_DISPLAY)")
  # kglobalaccel is KWin's once KWin owns its name: asked before, the bus
  # would start the separate kglobalaccel5, which fails without a display.
  wait_for 30 bus_name_owned org.kde.kglobalaccel || fail "KWin took no org.kde.kglobalaccel within 30 s"
  if [ -n "${installed_while_running:-}" ]; then
    # kded6, as a Plasma 6 session starts it: it watches the applications
    # folders and runs kbuildsycoca6 when they change.
    # (Offscreen: it shows no window, and testing's root has no Qt Wayland shell.)
    start "$work/kded6.log" QT_QPA_PLATFORM=offscreen kded6
    wait_for 30 bus_name_owned org.kde.kded6 || fail "kded6 took no org.kde.kded6 within 30 s"
  fi
}
# The package's launcher entry comes in as dpkg installs a file (written
# beside it, then renamed into place) while the session runs; the test
# waits until kglobalaccel has the entry's default key, and prints how long
# that took.
install_while_the_session_runs() {
  local applications=$prefix/share/applications installed
  cp "$work/brantivo.desktop.package" "$applications/brantivo.desktop.dpkg-new"
  chmod 644 "$applications/brantivo.desktop.dpkg-new"
  installed=$(date +%s%N)
  mv "$applications/brantivo.desktop.dpkg-new" "$applications/brantivo.desktop"
  has_the_default() { dump_shortcuts | grep -q "^brantivo.desktop	_launch	$(qt_code "$key")\$"; }
  wait_for 60 has_the_default ||
    fail "60 s after the launcher entry was installed kglobalaccel has no $key for it: $( (dump_shortcuts | grep brantivo.desktop || echo 'no brantivo.desktop') | tr '\t\n' ' ')"
  echo "  kglobalaccel had the default key $((($(date +%s%N) - installed) / 1000000)) ms after the install" >&2
}
# KWin's key map is the kernel's key codes (tests/wayland/session.sh's
# evdev_codes).
press_keys() {
  local codes
  evdev_codes "$1"
  date +%s%N
  in_session "$work/kwin_keys" "${codes[@]}" </dev/null || fail "kwin_keys could not press $1"
}
dump_shortcuts() { in_session /usr/bin/python3 "$work/kglobalaccel.py" dump; }
# Qt's key code of a key: the modifiers' bits and the key's character.
qt_code() {
  local code=0 name
  ! key_modifiers "$1" | grep -qx super || code=$((code | 0x10000000))
  ! key_modifiers "$1" | grep -qx ctrl || code=$((code | 0x04000000))
  ! key_modifiers "$1" | grep -qx alt || code=$((code | 0x08000000))
  ! key_modifiers "$1" | grep -qx shift || code=$((code | 0x02000000))
  name=$(key_name "$1")
  case $name in
    f*) code=$((code | (0x0100002F + ${name#f}))) ;;
    *) code=$((code | $(printf '%d' "'${name^^}"))) ;;
  esac
  echo $code
}
# Brantivo's neighbours: the probe, a launcher entry given its key as
# KDE's Shortcuts settings give one; and another program's key, taken as a
# KDE program takes its global shortcut (an action of a component of its
# own, made from NAME), which runs nothing here but holds the key.
held_component() { printf 'brantivo-test-%s' "$(tr -cd 'a-z' <<<"${1,,}")"; }
kglobalaccel_call() { in_session /usr/bin/python3 "$work/kglobalaccel.py" "$@" || fail "kglobalaccel did not take: $*"; }
hold_key() {
  if [ "$2" = "Brantivo test probe" ]; then
    kglobalaccel_call give "$probe_entry" "$2" "$(qt_code "$1")"
  else
    kglobalaccel_call hold "$(held_component "$2")" "$2" "$(qt_code "$1")"
    held+=("$1=$(held_component "$2")")
  fi
}
free_key() {
  if [ "$1" = "$probe_key" ]; then
    kglobalaccel_call give "$probe_entry" "Brantivo test probe" 0
    return
  fi
  take_held "$1"
  local component
  for component in "${taken[@]}"; do kglobalaccel_call free "$component"; done
}
