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

# OpenAL Soft's wave backend writes what the sound device would play to $1.
capture_sound_to() {
  cat >"$work/alsoft.conf" <<CONF
[general]
sample-type = int16
channels = stereo
frequency = 44100
dither = false
output-limiter = false
[wave]
file = $1
CONF
  export ALSOFT_CONF=$work/alsoft.conf ALSOFT_DRIVERS=wave
}
