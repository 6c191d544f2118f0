#!/usr/bin/env bash
# Brantivo's key on a real desktop, bound the way a user binds it and pressed
# through the desktop's own input path. Brantivo is installed as `make
# install` installs it, into a private prefix that is not on the session's
# PATH; the desktop (its key daemon with what it needs) is started on a
# private display with private buses; `brantivo-key` runs with the
# environment a terminal of that session has. Each desktop's own part (how it
# is started, how its keys are pressed, where it keeps its shortcuts, how
# another program holds a key there) is in DESKTOP.sh beside this file;
# docs/desktop-tests.md describes them.
#
# Usage: desktop_test.sh gnome|xfce|mate|lxqt|cinnamon|sway|i3|kwin|labwc|hyprland BUILD_DIR TONE_REPORT
#
# The cases: bind, then the key starts the installed Brantivo, which turns
# the advertisement data on the clipboard into the watch URL (and plays the
# high tone, and exits 0 where the desktop lets the test see its status);
# remove, then the key starts nothing and the desktop's shortcuts are as they
# were before bind; and a key another entry holds, which bind refuses with
# status 3, naming the entry, and changing nothing. The desktop's shortcuts
# are compared as a whole dump. Each run prints how long it took from the key
# press to the URL being pasteable: a figure, not a bound.
#
# Exit status: 0 passed, 1 failed, 77 skipped (the desktop is not installed,
# or cannot run here: Hyprland without a GPU).
# Every wait is bounded; every process started here is stopped at the end,
# also on failure, and none holds the test's standard output.
set -euo pipefail

usage="usage: $0 gnome|xfce|mate|lxqt|cinnamon|sway|i3|kwin|labwc|hyprland BUILD_DIR TONE_REPORT"
[ $# -eq 3 ] || { echo "$usage" >&2; exit 2; }
desktop=$1
build=$(cd "$2" && pwd)
tone_report=$3
here=$(cd "$(dirname "$0")" && pwd)
case $desktop in
  gnome | xfce | mate | lxqt | cinnamon | sway | i3 | kwin | labwc | hyprland) ;;
  *) echo "$usage" >&2; exit 2 ;;
esac

# The desktop's part: desktop_name, desktop_packages and desktop_programs
# (what must be installed), session_variables (what its session sets), and
# start_desktop, press_keys, dump_shortcuts, hold_key and free_key.
. "$here/$desktop.sh"
# Where BRANTIVO_KEY_REPORT names a file, the test's outcome is added to it
# as one tab-separated line: the desktop, the verdict, and the times from the
# key press to the URL (make test-current-desktops makes a table of them).
skipped= # why the test was skipped
report_outcome() {
  local status=$1 verdict times=
  [ -n "${BRANTIVO_KEY_REPORT:-}" ] || return 0
  case $status in
    0) verdict="passed ${#verdicts[@]}/${#verdicts[@]}" ;;
    77) verdict="skipped: $skipped" ;;
    *) verdict="FAILED: $(head -n 1 "${work:-/nonexistent}/why" 2>/dev/null || echo "status $status")" ;;
  esac
  [ ! -s "${work:-/nonexistent}/key_to_url.installed" ] || times="package's default $(cat "$work/key_to_url.installed") ms; "
  [ ! -s "${work:-/nonexistent}/key_to_url.bound" ] || times+="brantivo-key bind $(cat "$work/key_to_url.bound") ms"
  printf '%s	%s	%s
' "$desktop_name" "$verdict" "${times:--}" >>"$BRANTIVO_KEY_REPORT"
}
for program in "${desktop_programs[@]}"; do
  if [ ! -e "$program" ]; then
    skipped="$program is not installed (Debian packages ${desktop_packages[*]})"
    echo "SKIPPED: $desktop_name: $skipped; make test-deps installs them"
    report_outcome 77
    exit 77
  fi
done
for tool in Xvfb xclip xdotool dbus-daemon dbus-send setpriv python3; do
  command -v "$tool" >/dev/null || { echo "FAILED: $tool is missing (make test-deps installs it)"; exit 1; }
done

# The default key, as brantivo-key binds it.
key=$(grep -v '^#' "$here/../../app/key/default_key" | grep -m 1 .)

work=$(mktemp -d "/tmp/brantivo-desktop-$desktop.XXXXXX")
chmod 755 "$work"
leaders=() # the process groups started here
finish() {
  local status=$?
  report_outcome $status
  stop_started 0
  if [ $status -ne 0 ]; then
    for log in "$work"/*.log; do
      [ -s "$log" ] || continue
      echo "--- $(basename "$log"), last 15 lines:"
      tail -n 15 "$log"
    done
  fi
  [ -n "${BRANTIVO_KEEP_WORK:-}" ] || rm -rf "$work"
  exit $status
}
trap finish EXIT

# The user the session runs as (as root, an unprivileged one), its
# environment, fail, start and wait_for. (The desktop's main process, once
# the part names it in compositor and compositor_pid, fails every wait once
# it has ended.)
test_name=$desktop_name
. "$here/../wayland/session.sh"
run=$work/home
mkdir -m 700 "$run"
[ ${#as_user[@]} -eq 0 ] || chown "$user:" "$run"

# Brantivo as `make install PREFIX=...` installs it (the install step of
# make install, on the build the test was given), into a prefix with a space
# in its name, as PREFIX="$HOME/my apps" makes one: the binding, and KDE's
# launcher entry, must run that brantivo all the same.
prefix="$work/my apps"
cmake --install "$build" --prefix "$prefix" >"$work/install.log" 2>&1 || fail "cmake --install failed: $(tail -n 3 "$work/install.log")"
chmod -R a+rX "$prefix"
brantivo_key=$prefix/bin/brantivo-key
[ -x "$prefix/bin/brantivo" ] || fail "make install installed no bin/brantivo"
[ -x "$brantivo_key" ] || fail "make install installed no bin/brantivo-key beside bin/brantivo"

# The session as its programs and a terminal in it see it.
set_session_env
session_env+=(DBUS_SESSION_BUS_ADDRESS="unix:path=$run/bus" "${session_variables[@]}")

# --- The desktop --------------------------------------------------------------

start_bus session "unix:path=$run/bus" --session
# (Only GNOME Shell and Cinnamon need the system bus.)
start_system_bus() {
  start_bus system "unix:path=$run/system_bus" --config-file="$here/system-bus.conf"
  session_env+=(DBUS_SYSTEM_BUS_ADDRESS="unix:path=$run/system_bus")
}
# (Every desktop but GNOME Shell runs on an Xvfb of its own.)
start_x_display() {
  start_xvfb
  session_env+=(DISPLAY="$outer_display")
}
# Waits until a name is owned on the session bus.
bus_name_owned() {
  in_session dbus-send --session --print-reply=literal --dest=org.freedesktop.DBus /org/freedesktop/DBus \
    org.freedesktop.DBus.NameHasOwner string:"$1" 2>/dev/null | grep -q true
}
# Starts the desktop's key daemon, which launches the bound commands, under
# reaper.py, which logs how the programs it launched ended.
cp "$here/reaper.py" "$work/reaper.py"
start_key_daemon() {
  start "$work/$1.log" /usr/bin/python3 "$work/reaper.py" "$run/reaped.txt" "${@:2}"
}

# --- Keys ---------------------------------------------------------------------

# The probe's key (below), and the key a user binds instead of the default,
# a function key.
probe_key=Super+Alt+J
other_key=Ctrl+Super+F9

# A key written as brantivo-key takes it ("Super+Alt+B"): its modifiers in
# lower case, one a line, and its key.
key_modifiers() { tr '+' '\n' <<<"${1,,}" | head -n -1; }
key_name() { tr '+' '\n' <<<"${1,,}" | tail -n 1; }
# Its key as X names the key's symbol: b, 7, F9.
keysym_name() { key_name "$1" | sed 's/^f\([0-9]\)/F\1/'; }
# Its modifiers as a desktop writes them: each MODIFIER:SPELLING (the
# modifier as key_modifiers names it) the key has, in the order given, each
# followed by SEPARATOR.
spelled_modifiers() { # KEY SEPARATOR MODIFIER:SPELLING...
  local key=$1 separator=$2 modifier spelled=
  shift 2
  for modifier in "$@"; do
    ! key_modifiers "$key" | grep -qx "${modifier%%:*}" || spelled+=${modifier#*:}$separator
  done
  printf '%s' "$spelled"
}
# The key as GTK's settings dialogs write it (GNOME, Xfce, Cinnamon), the
# modifiers in GTK's order: <Primary><Shift><Alt><Super>b. MATE's names
# Super by the modifier it is on (Mod4).
accelerator() {
  printf '%s%s' "$(spelled_modifiers "$1" '' ctrl:'<Primary>' shift:'<Shift>' alt:'<Alt>' super:"${2:-<Super>}")" \
    "$(keysym_name "$1")"
}
# The entries hold_key made, KEY=ENTRY: take_held puts those of a key in
# taken, and forgets them.
held=()
take_held() {
  local entry kept=()
  taken=()
  for entry in "${held[@]}"; do
    if [ "${entry%%=*}" = "$1" ]; then taken+=("${entry#*=}"); else kept+=("$entry"); fi
  done
  held=("${kept[@]}")
}
# Qt's form of a key, as KDE and LXQt write it: Meta+Alt+B; LXQt's daemon
# names Ctrl Control (the second argument names it).
qt_key() {
  printf '%s%s' "$(spelled_modifiers "$1" + super:Meta ctrl:"${2:-Ctrl}" alt:Alt shift:Shift)" \
    "$(key_name "$1" | tr '[:lower:]' '[:upper:]')"
}
# A command's words as one string, as the desktops' settings keep it.
command_line() { local IFS=' '; printf '%s' "$*"; }
# Takes the lines that hold TEXT out of a settings file, in place: the file
# keeps its owner and mode. (grep fails where no line is left.)
drop_lines() { # FILE TEXT
  grep -vF "$2" "$1" >"$work/kept" || true
  cat "$work/kept" >"$1"
}
# Adds an item to a dconf list of strings, or takes it out (an empty list is
# reset, as it was before anything was added).
dconf_list() {
  local path=$1 how=$2 item=$3 list
  list=$(in_session dconf read "$path")
  list=$(python3 -c 'import ast, sys
items = ast.literal_eval(sys.argv[1].removeprefix("@as ") or "[]")
items = items + [sys.argv[3]] if sys.argv[2] == "add" else [i for i in items if i != sys.argv[3]]
print(repr(items) if items else "")' "$list" "$how" "$item")
  if [ -n "$list" ]; then in_session dconf write "$path" "$list"; else in_session dconf reset "$path"; fi
}
# A custom shortcut in dconf as GNOME's and Cinnamon's settings add one: the
# first free FOLDER/customN/ with name, command and binding (BINDING: the
# key as a GVariant), named in the list LIST by its path or by its name.
# free_listed_entries takes a key's entries away again.
hold_listed_entry() { # FOLDER LIST path|name BINDING KEY NAME COMMAND...
  local folder=$1 list=$2 named_by=$3 binding=$4 key=$5 n=0
  shift 5
  while [ -n "$(in_session dconf list "$folder/custom$n/")" ]; do n=$((n + 1)); done
  local entry=$folder/custom$n/ item=custom$n
  [ "$named_by" = name ] || item=$entry
  in_session dconf write "${entry}name" "'$1'" &&
    in_session dconf write "${entry}command" "'$(command_line "${@:2}")'" &&
    in_session dconf write "${entry}binding" "$binding" &&
    dconf_list "$list" add "$item" || fail "dconf could not add a shortcut"
  held+=("$key=$item $entry")
}
free_listed_entries() { # LIST KEY
  local entry
  take_held "$2"
  for entry in "${taken[@]}"; do
    dconf_list "$1" remove "${entry% *}" && in_session dconf reset -f "${entry#* }" || fail "dconf could not remove a shortcut"
  done
}
# xdotool's form: super+alt+b, ctrl+super+F9.
xdotool_chord() { (key_modifiers "$1"; keysym_name "$1") | paste -sd+; }
# Presses a key on an X display through the XTEST extension, as the
# keyboard of the Xvfb the desktop runs on; prints when it went down.
press_on_x() {
  date +%s%N
  in_session xdotool key --clearmodifiers "$(xdotool_chord "$1")" </dev/null || fail "xdotool could not press $1"
}

# Presses a key on a Wayland desktop through wtype's virtual keyboard, which
# the compositor's seat takes as a keyboard of its own: wtype holds the
# modifiers (Super is its logo) while it types the key. Prints when it began.
press_with_wtype() {
  local modifier held=() released=()
  for modifier in $(key_modifiers "$1"); do
    [ "$modifier" != super ] || modifier=logo
    held+=(-M "$modifier")
    released=(-m "$modifier" "${released[@]}")
  done
  date +%s%N
  in_session wtype "${held[@]}" -k "$(keysym_name "$1")" "${released[@]}" </dev/null || fail "wtype could not press $1"
}

# The desktop starts (a part may write a key's forms into its settings
# first, with the functions above).
start_desktop
echo "$desktop_name: $(dpkg-query -W -f='${Package} ${Version}' "${desktop_packages[0]}" 2>/dev/null || echo '(version unknown)')"

# The desktop hears keys: a shortcut of its own kind (a probe's, on a key of
# its own), pressed until it runs its command, then taken away again. Some
# desktops take their grabs a moment after they say they have started, and
# each takes a change of its shortcuts a moment after it is written (GNOME
# Shell through gsd-media-keys' grab requests): once the probe has run, the
# desktop has taken every change written before it. A case presses a key
# only after that.
desktop_hears_keys() {
  rm -f "$run/probe-ran"
  hold_key "$probe_key" "Brantivo test probe" touch "$run/probe-ran"
  local end=$((SECONDS + 30))
  until [ -e "$run/probe-ran" ]; do
    [ $SECONDS -lt $end ] || fail "the desktop ran no command for its own shortcut $probe_key within 30 s"
    press_keys "$probe_key" >/dev/null
    wait_for 1 test -e "$run/probe-ran" || true
  done
  free_key "$probe_key"
}
desktop_hears_keys
echo "the desktop runs its shortcuts' commands"

# --- The clipboard and Brantivo -------------------------------------------------

# (The advertisement data, ad_text, and its URL are session.sh's.)
clipboard_text() { in_session timeout 5 xclip -o -selection clipboard </dev/null 2>/dev/null || true; }
# The same on one line, for a failure's message.
clipboard_line() { clipboard_text | tr '\n' ' '; }
# xclip stays to serve the text, in a process group of its own.
copy() {
  printf '%s' "$1" >"$work/copied.txt"
  chmod 644 "$work/copied.txt"
  start "$work/xclip.log" xclip -i -selection clipboard -quiet "$work/copied.txt"
  copied() { [ "$(clipboard_text)" = "$1" ]; }
  wait_for 10 copied "$1" || fail "xclip did not get the clipboard: it reads '$(clipboard_line)'"
}

# On a Wayland desktop (wayland_clipboard, set by its part) the clipboard is
# the compositor's, as a browser on Wayland uses it: wl-copy serves the text
# from a background process of its own, which ends with the compositor.
if [ -n "${wayland_clipboard:-}" ]; then
  clipboard_text() { wayland_text; }
  copy() { wayland_copy "$1"; }
fi

# The installed Brantivo's processes: the run and its clipboard keeper.
brantivo_processes() {
  local pid
  for pid in $(pgrep -x brantivo || true); do
    [ "$(readlink "/proc/$pid/exe" 2>/dev/null)" != "$prefix/bin/brantivo" ] || echo "$pid"
  done
}
# The run's own process: the one whose parent is no Brantivo.
brantivo_run() {
  local pid parent
  for pid in $(brantivo_processes); do
    parent=$(ps -o ppid= -p "$pid" | tr -d ' ')
    [ "$(readlink "/proc/$parent/exe" 2>/dev/null)" = "$prefix/bin/brantivo" ] || echo "$pid"
  done
}

# brantivo-key as the user runs it in a terminal of the session: its status,
# and what it printed in $work/key.out and $work/key.err.
key_command() {
  local status=0
  in_session timeout 30 "$brantivo_key" "$@" </dev/null >"$work/key.out" 2>"$work/key.err" || status=$?
  [ $status -ne 124 ] || fail "brantivo-key $* did not end within 30 s"
  return $status
}
expect_key_command() {
  local expected=$1 status=0
  shift
  key_command "$@" || status=$?
  [ $status -eq "$expected" ] ||
    fail "brantivo-key $* exited with $status, expected $expected: $(head -c 300 "$work/key.err")"
}
dump_to() {
  dump_shortcuts >"$1" || fail "the desktop's shortcuts could not be read"
}
expect_same_dump() {
  local what=$1 expected=$2 now=$work/dump.now
  dump_to "$now"
  cmp -s "$expected" "$now" ||
    fail "$what: the desktop's shortcuts differ: $( (diff "$expected" "$now" || true) | head -n 12 | tr '\n' ' ')"
}

# --- The cases ----------------------------------------------------------------

# Each case runs in a subshell of its own (tests/wayland/session.sh's
# run_case): a failure ends that case, the processes it started stop with
# it, and the next case runs.
verdicts=()
failures=0


# The key, pressed through the desktop with advertisement data on the
# clipboard: the URL is on the clipboard, and the installed Brantivo ran,
# played the high tone and exited 0 (where the test can see its status).
# Prints how long it took from the press to the URL.
expect_the_key_starts_brantivo() {
  local pressed run_pid= took seen reaped
  copy "$(ad_text "$1")"
  rm -f "$run/sound.wav"
  desktop_hears_keys
  pressed=$(press_keys "$1" | tail -n 1)
  local end=$((SECONDS + 15))
  until [ "$(clipboard_text)" = "$url" ]; do
    [ -n "$run_pid" ] || run_pid=$(brantivo_run | head -n 1)
    [ $SECONDS -lt $end ] || fail "15 s after $1 the clipboard reads '$(clipboard_line)'" \
      "(Brantivo $([ -n "$(brantivo_processes)" ] && echo runs || echo "did not run or has ended"))"
    sleep 0.02
  done
  took=$((($(date +%s%N) - pressed) / 1000000))
  [ -n "$run_pid" ] || run_pid=$(brantivo_run | head -n 1)
  [ -n "$run_pid" ] || fail "the URL came, but no process of the installed Brantivo was seen"
  ended() { ! kill -0 "$run_pid" 2>/dev/null; }
  wait_for 10 ended || fail "Brantivo ($run_pid) still runs 10 s after $1"
  seen=$(in_session "$tone_report" "$run/sound.wav" 2>&1 || true)
  [[ $seen == "1000 Hz"* ]] || fail "Brantivo played $seen, expected the 1000 Hz tone"
  # How the run ended, where the key daemon let it go to reaper.py.
  reaped=$( (grep "^$run_pid " "$run/reaped.txt" 2>/dev/null || true) | cut -d' ' -f3-)
  [ -z "$reaped" ] || [ "$reaped" = "exited 0" ] || fail "Brantivo $reaped"
  [ "$(clipboard_text)" = "$url" ] || fail "once Brantivo had ended, the clipboard reads '$(clipboard_line)'"
  echo "  $1: the URL after $took ms; the tone: $seen; Brantivo ${reaped:-ended (its status is not seen: $desktop_name reaps it itself)}" >&2
  echo "$took"
}
# The key, pressed with advertisement data on the clipboard, starts no
# Brantivo within 3 s, and the data stays.
expect_the_key_starts_nothing() {
  copy "$(ad_text "$1")"
  desktop_hears_keys
  press_keys "$1" >/dev/null
  local end=$((SECONDS + 3))
  while [ $SECONDS -lt $end ]; do
    [ -z "$(brantivo_processes)" ] || fail "$1 started Brantivo"
    sleep 0.1
  done
  [ "$(clipboard_text)" = "$(ad_text "$1")" ] || fail "after $1 the clipboard reads '$(clipboard_line)'"
}

show_names_the_key() {
  expect_key_command 0 show
  [ "$(wc -l <"$work/key.out")" -eq 1 ] && grep -qiF "$key" "$work/key.out" ||
    fail "show printed '$(cat "$work/key.out")', expected one line naming $key"
  echo "  show: $(cat "$work/key.out")"
}

# Where the package binds the key itself (package_default, set by the
# desktop's part), it works after install with no step; remove then clears
# it, and the cases below start from there.
the_package_default_starts_brantivo() {
  [ -z "${installed_while_running:-}" ] || install_while_the_session_runs
  show_names_the_key
  local unchanged=$work/shortcuts.installed
  dump_to "$unchanged"
  expect_key_command 0 bind
  expect_same_dump "bind where the package's default is bound" "$unchanged"
  expect_the_key_starts_brantivo "$key" >"$work/key_to_url.installed"
  expect_key_command 0 remove
}

# bind as a user runs it: the default key, bound at once, to the installed
# Brantivo by its full path; binding again changes nothing.
bind_then_the_key_starts_brantivo() {
  local bound=$work/shortcuts.bound
  expect_key_command 0 bind
  dump_to "$bound"
  ! cmp -s "$before" "$bound" || fail "bind exited 0 and left the desktop's shortcuts as they were"
  expect_key_command 0 bind
  expect_same_dump "bind a second time" "$bound"
  show_names_the_key
  expect_the_key_starts_brantivo "$key" >"$work/key_to_url.bound"
}

# bind with another key while the default is bound: the new key starts
# Brantivo at once and the former one nothing; then back to the default.
another_key_replaces_the_bound_one() {
  expect_key_command 0 bind "$other_key"
  expect_the_key_starts_brantivo "$other_key" >/dev/null
  expect_the_key_starts_nothing "$key"
  expect_key_command 0 bind
  expect_the_key_starts_nothing "$other_key"
}

# remove: the shortcuts are as before bind, and the key starts nothing.
remove_then_the_key_starts_nothing() {
  expect_key_command 0 remove
  expect_same_dump "after remove" "$before"
  expect_key_command 0 remove
  expect_same_dump "after a second remove" "$before"
  expect_the_key_starts_nothing "$key"
}

# Another entry holds the key, written as the desktop's own settings dialog
# writes it: bind refuses with status 3 and one line naming the entry,
# however the key is spelled, and the shortcuts stay as they were.
a_key_held_by_another_entry_is_refused() {
  local held=$work/shortcuts.held spelling
  hold_key "$key" "Screen ruler" xmag -mag 4
  dump_to "$held"
  # (The default, and the same key typed otherwise: ALT+SUPER+B.)
  for spelling in "" "$( (key_modifiers "$key" | tac; key_name "$key") | paste -sd+ | tr '[:lower:]' '[:upper:]')"; do
    expect_key_command 3 bind ${spelling:+"$spelling"}
    [ "$(wc -l <"$work/key.err")" -eq 1 ] && grep -qE 'Screen ruler|xmag' "$work/key.err" ||
      fail "bind $spelling said '$(cat "$work/key.err")', expected one line naming the entry (Screen ruler, xmag)"
    expect_same_dump "after a refused bind $spelling" "$held"
  done
  echo "  bind: $(cat "$work/key.err")"
  free_key "$key"
}

if [ -n "${installed_while_running:-}" ]; then
  run_case "installed while the session runs, $key starts Brantivo with no step (the package's default)" \
    the_package_default_starts_brantivo
elif [ -n "${package_default:-}" ]; then
  run_case "after install, $key starts Brantivo with no step (the package's default)" the_package_default_starts_brantivo
fi
before=$work/shortcuts.before
dump_to "$before"
run_case "bind, then $key starts the installed Brantivo: the URL is pasteable" bind_then_the_key_starts_brantivo
run_case "bind $other_key instead: it starts Brantivo, $key no longer does" another_key_replaces_the_bound_one
run_case "remove, then $key starts nothing and the shortcuts are as before bind" remove_then_the_key_starts_nothing
run_case "$key held by another entry: bind refuses with status 3, names it, changes nothing" \
  a_key_held_by_another_entry_is_refused

[ ! -s "$work/key_to_url.installed" ] ||
  echo "--- $desktop_name, key $key (the package's default): from the key press to the URL $(cat "$work/key_to_url.installed") ms"
key_to_url=$(cat "$work/key_to_url.bound" 2>/dev/null || true)
echo "--- $desktop_name, key $key: from the key press to the URL ${key_to_url:-(no URL)}${key_to_url:+ ms}"
printf '%s\n' "${verdicts[@]}"
[ $failures -eq 0 ] || fail "$failures of ${#verdicts[@]} cases"
echo "PASSED: $desktop_name"
