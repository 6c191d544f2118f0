# Sourced by what runs Windows programs under wine: a private Xvfb, a wine
# prefix (made on first use, in about 20 s) and a wine session that stays up
# until stop_wine_session, so that the clipboard outlives each program as it
# does on Windows. Needs $work, a scratch folder of the caller's.
#   start_wine_session PREFIX HOME   exports WINEPREFIX, HOME, DISPLAY, $wine
#   stop_wine_session

# shellcheck source=private-display.sh
source "$(dirname "${BASH_SOURCE[0]}")/private-display.sh"

# Debian keeps wine's 64-bit loader out of PATH.
wine=$(command -v wine64 || echo /usr/lib/wine/wine64)
export WINEDEBUG=-all
# No .NET or HTML engine: wine would offer to download them.
export WINEDLLOVERRIDES="mscoree,mshtml="

# runs_in_prefix PATTERN: a process of this prefix matches
runs_in_prefix() {
  local pid
  for pid in $(pgrep -f "$1"); do
    # A process may end between pgrep and the read: it counts as not there.
    { tr '\0' '\n' <"/proc/$pid/environ"; } 2>/dev/null | grep -qxF "WINEPREFIX=$WINEPREFIX" && return 0
  done
  return 1
}

wine_session_ready() {
  runs_in_prefix 'system32.cmd\.exe' && runs_in_prefix 'explorer\.exe /desktop' &&
    runs_in_prefix 'services\.exe' && ! runs_in_prefix 'wineboot\.exe'
}

start_wine_session() {
  export WINEPREFIX=$1
  # wine's per-user files stay beside the prefix. ALSA's null device gives
  # OpenAL Soft an output device on a machine without a sound card.
  export HOME=$2
  mkdir -p "$HOME"
  echo 'pcm.!default { type null }' >"$HOME/.asoundrc"
  start_private_display || return 1
  if [ ! -f "$WINEPREFIX/system.reg" ]; then
    echo "wine: creating the prefix $WINEPREFIX (once)"
    local made=$SECONDS
    wineboot --init >/dev/null 2>&1
    wineserver -w
    echo "wine: prefix ready after $((SECONDS - made)) s"
  fi
  wineserver -p >/dev/null 2>&1
  # wine's side of the X clipboard lives in its desktop process, which wine
  # ends together with the last Windows program, and the clipboard with it.
  # Windows keeps its clipboard for the whole session; a program that waits
  # on its standard input until stop_wine_session keeps the session here.
  mkfifo "$work/session"
  "$wine" cmd.exe <"$work/session" >/dev/null 2>&1 &
  exec {wine_session}>"$work/session"

  # Starting the session boots wine's background processes: the desktop,
  # services and their helpers. Each keeps the descriptors of the program
  # that happened to start it, so one started by a check would hold that
  # check's output pipe open and ctest would wait for it until its time
  # limit. They are all up, with the session's /dev/null, before the first
  # program runs.
  local started=$SECONDS
  until wine_session_ready; do
    if [ $((SECONDS - started)) -ge 120 ]; then
      echo "wine: the session did not come up in 120 s" >&2
      return 1
    fi
    sleep 0.2
  done
  echo "wine: session up after $((SECONDS - started)) s"
}

stop_wine_session() {
  [ -n "${wine_session:-}" ] && exec {wine_session}>&-
  wineserver -k 2>/dev/null || true
  stop_private_display
}
