# Sourced by scripts that need an X display of their own: starts Xvfb on a
# display number it picks itself, exports DISPLAY, and stops the server when
# the script exits. Needs $work, a scratch folder of the caller's.
start_private_display() {
  mkfifo "$work/display-ready"
  # Xvfb writes the number it chose to the descriptor it is given, once it
  # accepts connections.
  Xvfb -displayfd 3 -noreset -nolisten tcp 3>"$work/display-ready" >/dev/null 2>&1 &
  private_display_pid=$!
  local number
  read -r -t 10 number <"$work/display-ready" || { echo "Xvfb did not start" >&2; return 1; }
  export DISPLAY=:$number
}

stop_private_display() {
  if [ -n "${private_display_pid:-}" ]; then
    kill "$private_display_pid" 2>/dev/null
    wait "$private_display_pid" 2>/dev/null || true
  fi
}

# OpenAL Soft's wave backend writes what the sound device would play to $1,
# with the tests' own settings (tests/support/sound_capture.conf).
sound_capture_settings=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)/tests/support/sound_capture.conf
capture_sound_to() {
  export ALSOFT_CONF=$sound_capture_settings ALSOFT_DRIVERS=wave BRANTIVO_SOUND_CAPTURE=$1
}
