#!/usr/bin/env bash
# brantivo-key against each desktop's own store of keys, without the desktop
# running: the config files of sway, i3, labwc, Hyprland and LXQt, LXQt's
# daemon played by a stand-in, and the real GSettings (dconf) and xfconf of
# GNOME, Cinnamon, MATE and Xfce on a private session bus. Each desktop goes through the same table: show, bind,
# bind again, a key another entry holds (refused, nothing changed), another
# key, remove, remove again; the store after remove is what it was before,
# someone else's entry in it stays untouched throughout, and an edited file
# leaves a backup. Then the cases that only some desktops have: a config made
# anew, labwc with and without -m, odd files, an unsupported desktop, usage.
# (The real key presses are in tests/desktops/desktop_test.sh.)
#
# Usage: key_command_test.sh BRANTIVO_KEY (the built one, beside brantivo)
set -uo pipefail

built=$1
here=$(cd "$(dirname "$0")" && pwd)
default_key=$(sed -n '/^[^#]/{p;q;}' "$here/../../app/key/default_key")
work=$(mktemp -d /tmp/brantivo-key-test.XXXXXX)
# The command as installed into a prefix with a space in its name (make
# install PREFIX="$HOME/my apps"): every binding must run that brantivo, as
# the desktop splits its command.
prefix="$work/my apps"
mkdir -p "$prefix/bin" "$prefix/share/brantivo"
cp "$built" "$prefix/bin/brantivo-key"
ln -s "$(cd "$(dirname "$built")" && pwd)/brantivo" "$prefix/bin/brantivo"
cp -r "$(dirname "$built")/../share/brantivo/key" "$prefix/share/brantivo/key"
command=$prefix/bin/brantivo-key
bus_pid=
finish() {
  [ -z "$bus_pid" ] || kill "$bus_pid" 2>/dev/null
  rm -rf "$work"
}
trap finish EXIT
passed=0 failed=0
ok() { echo "ok     $1"; passed=$((passed + 1)); }
not_ok() { echo "FAILED $1"; failed=$((failed + 1)); }
expect() { if [ "$2" = "$3" ]; then ok "$1"; else not_ok "$1: got '$2', expected '$3'"; fi; }
expect_match() { if [[ $2 == $3 ]]; then ok "$1"; else not_ok "$1: got '$2', expected '$3'"; fi; }

# The session each case runs in: a HOME of its own and the desktop's name.
# (tools_path: where it finds the tools, which a case may lead with
# stand-ins of its own.)
session=() faults=() tools_path=/usr/bin:/bin
run_key() {
  out=$(env -i PATH="$tools_path" HOME="$home" "${session[@]}" DBUS_SESSION_BUS_ADDRESS="${bus:-}" "${faults[@]}" \
    "$command" "$@" 2>"$work/stderr" </dev/null)
  status=$?
  err=$(cat "$work/stderr")
}
new_home() { home=$(mktemp -d "$work/home.XXXXXX"); }

# The table every desktop goes through. dump prints the desktop's whole
# store; foreign is a check that someone else's entry is still there; taken
# is a key that store holds for something else, and holder a word of what
# the refusal must name.
desktop_table() { # NAME TAKEN HOLDER
  local name=$1 taken=$2 holder=$3 before after_bind
  before=$(dump)
  run_key show
  expect "$name: show with nothing bound" "$status $out" "0 no key starts Brantivo on $desktop_name (brantivo-key bind binds $default_key)"
  run_key bind
  expect "$name: bind" "$status $out" "0 $default_key starts Brantivo on $desktop_name now"
  run_key show
  expect "$name: show after bind" "$out" "$default_key starts Brantivo on $desktop_name"
  after_bind=$(dump)
  [ "$after_bind" != "$before" ] && ok "$name: bind changed the store" || not_ok "$name: bind left the store as it was"
  expect "$name: the binding runs brantivo by its full path, one word as the desktop splits it" \
    "$(bound_command)" "$brantivo_path"
  foreign && ok "$name: someone else's entry is untouched after bind" || not_ok "$name: someone else's entry changed after bind"
  run_key bind
  expect "$name: bind again does nothing" "$status $out" "0 $default_key starts Brantivo on $desktop_name already"
  expect "$name: bind again leaves the store" "$(dump)" "$after_bind"
  run_key bind "$taken"
  expect "$name: a taken key: status 3" "$status" 3
  expect_match "$name: a taken key: stderr names the holder" "$err" "*is taken on $desktop_name by*$holder*nothing changed*"
  expect "$name: a taken key: nothing changed" "$(dump)" "$after_bind"
  run_key bind super+alt+F9
  expect "$name: another key replaces Brantivo's" "$status $out" "0 Super+Alt+F9 starts Brantivo on $desktop_name now (instead of $default_key)"
  run_key show
  expect "$name: show after the other key" "$out" "Super+Alt+F9 starts Brantivo on $desktop_name"
  run_key remove
  expect "$name: remove" "$status $out" "0 Super+Alt+F9 no longer starts Brantivo on $desktop_name"
  expect "$name: after remove the store is as before" "$(dump)" "$before"
  foreign && ok "$name: someone else's entry is untouched after remove" || not_ok "$name: someone else's entry changed after remove"
  run_key remove
  expect "$name: remove again" "$status $out" "0 no key started Brantivo on $desktop_name: nothing to remove"
}
brantivo_path=$prefix/bin/brantivo
# The words of a command line as a shell, and GLib's g_shell_parse_argv,
# split it; of a GVariant string, its text.
shell_words() { python3 -c 'import shlex, sys; print("\n".join(shlex.split(sys.stdin.read())))'; }
gvariant_text() { python3 -c 'import ast, sys; print(ast.literal_eval(sys.stdin.read().strip()))'; }

# A settings store that refuses a change partway, as one does whose service
# goes away or whose key an administrator has locked: the settings tools
# (gsettings, dconf, xfconf-query) stand first on PATH as a program that
# counts their changes and refuses the Nth. For each N, until the run gets
# through, bind or remove must exit 1 in one line and leave the store as it
# was; the run that gets through ends as a plain one does.
mkdir "$work/refusing"
cat >"$work/refusing/tool" <<'EOF'
#!/bin/sh
tool=$(basename "$0")
case " $* " in
  *" set "* | *" reset "* | *" write "* | *" load "* | *" -s "* | *" -r "*)
    n=$(($(cat "$COUNTED" 2>/dev/null || echo 0) + 1))
    echo $n >"$COUNTED"
    [ $n != "$REFUSED" ] || { echo "$tool: the store refused change $n" >&2; exit 1; } ;;
esac
exec /usr/bin/$tool "$@"
EOF
chmod 755 "$work/refusing/tool"
for tool in gsettings dconf xfconf-query; do ln -s tool "$work/refusing/$tool"; done
each_change_refused() { # NAME EXPECTED_OUTCOME ARGUMENT...
  local name=$1 outcome=$2 before n
  shift 2
  before=$(dump)
  for n in $(seq 20); do
    rm -f "$work/counted"
    faults=(PATH="$work/refusing:$tools_path" COUNTED="$work/counted" REFUSED=$n)
    run_key "$@"
    faults=()
    if [ "$status" -eq 0 ]; then
      expect "$name: once no change is refused" "$out" "$outcome"
      [ $n -gt 1 ] && ok "$name: each of its $((n - 1)) changes refused: status 1, one line, the store as it was" ||
        not_ok "$name: it made no change that could be refused"
      return
    fi
    expect_match "$name: change $n refused: status 1 in one line, saying so" "$status $(wc -l <<<"$err") $err" \
      "1 1 *refused change $n*nothing changed"
    expect "$name: change $n refused: the store as it was" "$(dump)" "$before"
  done
  not_ok "$name: still failing with 20 changes refused in turn"
}
# bind, another key, and remove, each with every change refused in turn.
refused_changes_table() {
  each_change_refused "$1, bind, a change refused" "$default_key starts Brantivo on $desktop_name now" bind
  each_change_refused "$1, another key, a change refused" \
    "Super+Alt+F9 starts Brantivo on $desktop_name now (instead of $default_key)" bind Super+Alt+F9
  each_change_refused "$1, remove, a change refused" "Super+Alt+F9 no longer starts Brantivo on $desktop_name" remove
}
file_dump() { if [ -f "$1" ]; then cat "$1"; else echo "(no $1)"; fi; }
expect_backup() { # NAME FILE
  [ -f "$2.brantivo-key-backup" ] && ok "$1: a backup of $(basename "$2") is kept" || not_ok "$1: no backup of $2"
}

# --- Config files ------------------------------------------------------------

# A desktop whose store is a file of the user's: a new home, a session that
# names the desktop, and the file (CONFIG, under the home) holding TEXT, in
# which the line FOREIGN is someone else's entry.
config_file_store() { # NAME CONFIG TEXT FOREIGN SESSION_VARIABLE...
  new_home
  desktop_name=$1
  config=$home/$2
  foreign_line=$4
  session=("${@:5}")
  mkdir -p "$(dirname "$config")"
  printf '%s' "$3" >"$config"
  dump() { file_dump "$config"; }
  foreign() { grep -qF -- "$foreign_line" "$config"; }
}

# sway and i3, with a config of the user's that binds keys of its own.
for wm in sway i3; do
  config_file_store $wm .config/$wm/config $'set $mod Mod4\nbindsym $mod+Return exec foot\nbindsym $mod+Mod1+F10 exec my-own-tool\n' \
    'bindsym $mod+Mod1+F10 exec my-own-tool' XDG_CURRENT_DESKTOP=$wm
  # (i3 runs what follows exec through sh -c; sway too, but an exec of one
  # quoted word without its quotes.)
  bound_command() {
    grep -A1 "^# Brantivo's key" "$config" | sed -n 's/^bindsym [^ ]* exec \(--no-startup-id \)\{0,1\}//p' |
      python3 -c 'import shlex, sys
run = sys.stdin.read().strip()
words = shlex.split(run)
if sys.argv[1] == "sway" and len(words) == 1 and run[:1] in "\"'"'"'":
    run = words[0]
print("\n".join(shlex.split(run)))' "$wm"
  }
  desktop_table "$wm, the user's config" Super+Alt+F10 "my-own-tool"
  expect_backup "$wm" "$config"
done

# sway without a config of the user's: the one made anew includes the
# system's, whose keys it then refuses, and goes again with remove.
if [ -f /etc/sway/config ]; then
  new_home
  session=(XDG_CURRENT_DESKTOP=sway)
  desktop_name=sway
  run_key bind
  config=$home/.config/sway/config
  expect "sway, no config: bind" "$status" 0
  expect "sway, no config: the config made includes the system's" "$(sed -n 2p "$config")" "include /etc/sway/config"
  run_key bind Super+Shift+E
  expect_match "sway, no config: the system's exit key is taken" "$status $err" "3 *Super+Shift+E is taken*swaynag*"
  run_key remove
  [ ! -e "$config" ] && ok "sway, no config: remove leaves no config" || not_ok "sway, no config: remove left $(cat "$config")"
else
  echo "not run here: sway without a config of the user's (/etc/sway/config is not installed)"
fi

# Hyprland's config, with the variable its example binds with.
config_file_store Hyprland .config/hypr/hyprland.conf $'$mainMod = SUPER\nbind = $mainMod, Q, exec, kitty\nbind = $mainMod ALT, F10, exec, my-own-tool\n' \
  'bind = $mainMod ALT, F10, exec, my-own-tool' XDG_CURRENT_DESKTOP=Hyprland
# (Hyprland runs an exec's command through sh -c.)
bound_command() { grep -A1 "^# Brantivo's key" "$config" | sed -n 's/^bind = [^,]*, [^,]*, exec, //p' | shell_words; }
desktop_table "Hyprland, hyprland.conf" Super+Alt+F10 "my-own-tool"
expect_backup Hyprland "$config"
# hyprland.lua, where it is there, is the one written.
lua=$home/.config/hypr/hyprland.lua
printf 'local mainMod = "SUPER"\nhl.bind(mainMod .. " + ALT + F10", hl.dsp.exec_cmd("my-own-tool"))\n' >"$lua"
config=$lua
foreign() { grep -qx 'hl.bind(mainMod .. " + ALT + F10", hl.dsp.exec_cmd("my-own-tool"))' "$lua"; }
# (A Lua string, whose text goes to sh -c.)
bound_command() { grep -A1 "^-- Brantivo's key" "$lua" | sed -n 's/.*exec_cmd(\(".*"\)))$/\1/p' | gvariant_text | shell_words; }
desktop_table "Hyprland, hyprland.lua" Super+Alt+F10 "my-own-tool"
run_key bind
expect_match "Hyprland, hyprland.lua: the bind is Lua" "$(tail -n 1 "$lua")" 'hl.bind("SUPER + ALT + B", hl.dsp.exec_cmd("*/brantivo*"))'
run_key remove

# labwc with a system rc.xml (as Raspberry Pi OS's binds Ctrl+Alt+B) and the
# user's own: either way someone else's keybind, and the system's, stay.
system=$work/xdg/labwc/rc.xml
mkdir -p "$(dirname "$system")"
cp "$here/system_rc.xml" "$system"
config_file_store labwc .config/labwc/rc.xml \
  $'<?xml version="1.0"?>\n<labwc_config>\n  <keyboard>\n    <keybind key="W-A-F10"><action name="Execute" command="my-own-tool" /></keybind>\n  </keyboard>\n</labwc_config>\n' \
  '<keybind key="W-A-F10"><action name="Execute" command="my-own-tool" />' XDG_CURRENT_DESKTOP=labwc:wlroots XDG_CONFIG_DIRS="$work/xdg"
# (labwc splits the attribute's text as g_shell_parse_argv does.)
bound_command() {
  grep -F '<!-- brantivo-key -->' "$config" | sed -n 's/.* command="\([^"]*\)".*/\1/p' |
    python3 -c 'import html, sys; print(html.unescape(sys.stdin.read()))' | shell_words
}
desktop_table "labwc, the user's rc.xml" Super+Alt+F10 "keybind W-A-F10"
expect_backup labwc "$config"

# A plain labwc, no user rc.xml: the one made anew is the system's with
# Brantivo's keybind, so that no system key is lost; the system's keys are
# refused.
new_home
config=$home/.config/labwc/rc.xml
run_key bind Ctrl+Alt+B
expect_match "labwc, plain, no rc.xml: the system's Ctrl+Alt+B is taken" "$status $err" "3 *keybind C-A-b (Execute: bluetooth-menu) in $system*"
run_key bind Super+Alt+F11
expect_match "labwc, plain, no rc.xml: a keybind over several lines is taken" "$status $err" "3 *keybind W-A-F11 (Execute: magnifier --toggle)*"
run_key bind
expect "labwc, plain, no rc.xml: bind" "$status" 0
grep -qF 'command="bluetooth-menu"' "$config" && grep -qF 'brantivo-key' "$config" &&
  ok "labwc, plain, no rc.xml: the rc.xml made holds the system's keys and Brantivo's" ||
  not_ok "labwc, plain, no rc.xml: the rc.xml made: $(cat "$config" 2>/dev/null)"
run_key remove
expect "labwc, plain, no rc.xml: remove" "$status" 0
[ ! -e "$config" ] && ok "labwc, plain, no rc.xml: remove leaves no rc.xml" || not_ok "labwc, plain: remove left $(cat "$config")"
# labwc -m merges the user's rc.xml with the system's: a file of Brantivo's
# keybind alone is enough, and remove takes it away again. (A process whose
# command line has -m stands for labwc; it holds none of the test's output,
# which its runner reads to the end.)
new_home
bash -c 'while :; do sleep 1; done' labwc -m </dev/null >/dev/null 2>&1 &
labwc_pid=$!
session=(XDG_CURRENT_DESKTOP=labwc:wlroots XDG_CONFIG_DIRS=$work/xdg LABWC_PID=$labwc_pid)
config=$home/.config/labwc/rc.xml
run_key bind Ctrl+Alt+B
expect_match "labwc -m, no rc.xml: the system's Ctrl+Alt+B is taken" "$status $err" "3 *keybind C-A-b (Execute: bluetooth-menu) in $system*"
run_key bind
expect "labwc -m, no rc.xml: bind" "$status" 0
! grep -qF 'bluetooth-menu' "$config" && grep -qF 'brantivo-key' "$config" &&
  ok "labwc -m, no rc.xml: the rc.xml made holds Brantivo's keybind alone" ||
  not_ok "labwc -m, no rc.xml: the rc.xml made: $(cat "$config" 2>/dev/null)"
run_key remove
[ ! -e "$config" ] && ok "labwc -m, no rc.xml: remove leaves no rc.xml" || not_ok "labwc -m: remove left $(cat "$config")"
kill $labwc_pid 2>/dev/null
# An rc.xml that is not labwc's form is left as it is.
config_file_store labwc .config/labwc/rc.xml $'<openbox_config>\n</openbox_config>\n' '' \
  XDG_CURRENT_DESKTOP=labwc:wlroots XDG_CONFIG_DIRS="$work/xdg"
run_key bind
expect_match "labwc, an odd rc.xml: bind fails in one line" "$status $(wc -l <<<"$err") $err" "1 1 *odd rc.xml*"
expect "labwc, an odd rc.xml: left as it is" "$(cat "$config")" $'<openbox_config>\n</openbox_config>'

# LXQt: the user's file, and the system's when there is none.
mkdir -p "$work/xdg/lxqt"
printf '[Control%%2BAlt%%2BL.1]\nComment=Lock screen\nEnabled=true\nExec=lxqt-leave, --lockscreen\n' >"$work/xdg/lxqt/globalkeyshortcuts.conf"
new_home
session=(XDG_CURRENT_DESKTOP=LXQt XDG_CONFIG_DIRS=$work/xdg)
desktop_name=LXQt
config=$home/.config/lxqt/globalkeyshortcuts.conf
mkdir -p "$(dirname "$config")"
printf '[Alt%%2BMeta%%2BF10.1]\nComment=my own tool\nEnabled=true\nExec=my-own-tool\n' >"$config"
dump() { file_dump "$config"; }
foreign() { grep -qx 'Exec=my-own-tool' "$config"; }
# (lxqt-globalkeysd runs Exec's first comma-separated item, with the rest
# as its arguments.)
bound_command() { awk '/^\[/ { ours = 0 } /^Comment=Brantivo/ { ours = 1 } ours && /^Exec=/ { print substr($0, 6) }' "$config" | sed 's/, /\n/g'; }
desktop_table "LXQt, the user's file" Super+Alt+F10 "my own tool"
expect_backup LXQt "$config"
new_home
run_key bind Ctrl+Alt+L
expect_match "LXQt, no user file: the system's Ctrl+Alt+L is taken" "$status $err" "3 *Lock screen*"
run_key bind
grep -qx 'Exec=lxqt-leave, --lockscreen' "$home/.config/lxqt/globalkeyshortcuts.conf" &&
  ok "LXQt, no user file: the file made keeps the system's shortcuts" || not_ok "LXQt, no user file: the system's shortcuts are lost"
# LXQt with lxqt-globalkeysd running: the change goes through the daemon,
# here a stand-in dbus-send first on PATH that plays it. Its actions are in
# a file (ID<tab>SHORTCUT<tab>DESCRIPTION<tab>COMMAND); like the daemon it
# answers NameHasOwner, getAllActions, addCommandAction and removeAction,
# gives each action added a new id, prints a command line with a word that
# holds a space in single quotes, and writes all its actions to the user's
# file at every change. It refuses the change numbered REFUSED, as a daemon
# that went away does, so that the refused-change table runs against it.
mkdir "$work/lxqt-daemon"
cat >"$work/lxqt-daemon/dbus-send" <<'STAND_IN'
#!/bin/bash
while [[ $1 == --* ]]; do shift; done
method=${2##*.}
arguments=("${@:3}")
touch "$ACTIONS"
case $method in
  NameHasOwner) echo '   boolean true'; exit 0 ;;
  getAllActions)
    echo '   array ['
    while IFS=$'\t' read -r id shortcut description command; do
      [[ $command == *[\ \'\"]* ]] && command="'$command'"
      printf '      dict entry(\n         uint64 %s\n         struct {\n            string "%s"\n            string "%s"\n' "$id" "$shortcut" "$description"
      printf '            boolean true\n            string "command"\n            string "%s"\n         }\n      )\n' "$command"
    done <"$ACTIONS"
    echo '   ]'
    exit 0 ;;
esac
if [ -n "${COUNTED:-}" ]; then
  n=$(($(cat "$COUNTED" 2>/dev/null || echo 0) + 1))
  echo $n >"$COUNTED"
  [ $n != "$REFUSED" ] || { echo "Error org.freedesktop.DBus.Error.NoReply: the store refused change $n" >&2; exit 1; }
fi
case $method in
  addCommandAction)
    id=$(($(cat "$ACTIONS.last" 2>/dev/null || echo 0) + 1))
    echo $id >"$ACTIONS.last"
    printf '%s\t%s\t%s\t%s\n' "$id" "${arguments[0]#string:}" "${arguments[3]#string:}" "${arguments[1]#string:}" >>"$ACTIONS"
    printf '   string "%s"\n   uint64 %s\n' "${arguments[0]#string:}" "$id" ;;
  removeAction)
    grep -v "^${arguments[0]#uint64:}"$'\t' "$ACTIONS" >"$ACTIONS.new"
    mv "$ACTIONS.new" "$ACTIONS"
    echo '   boolean true' ;;
esac
mkdir -p "$HOME/.config/lxqt"
awk -F'\t' '{ chord = $2; gsub(/\+/, "%2B", chord); printf "[%s.%s]\nComment=%s\nEnabled=true\nExec=%s\n\n", chord, $1, $3, $4 }' \
  "$ACTIONS" >"$HOME/.config/lxqt/globalkeyshortcuts.conf"
STAND_IN
chmod 755 "$work/lxqt-daemon/dbus-send"
new_home
tools_path=$work/lxqt-daemon:/usr/bin:/bin
config=$home/.config/lxqt/globalkeyshortcuts.conf
session=(XDG_CURRENT_DESKTOP=LXQt XDG_CONFIG_DIRS=$work/xdg ACTIONS="$work/lxqt-daemon/actions")
env -i HOME="$home" ACTIONS="$work/lxqt-daemon/actions" "$work/lxqt-daemon/dbus-send" --session --print-reply \
  --dest=org.lxqt.global_key_shortcuts /daemon org.lxqt.global_key_shortcuts.daemon.addCommandAction \
  string:Alt+Meta+F10 string:my-own-tool array:string: "string:my own tool" >/dev/null
# (The daemon gives an action added again a new id: the actions are
# compared without theirs.)
dump() { cut -f2- "$work/lxqt-daemon/actions" | sort; }
foreign() { grep -qx $'Alt+Meta+F10\tmy own tool\tmy-own-tool' <(dump); }
desktop_table "LXQt, lxqt-globalkeysd running" Super+Alt+F10 "my own tool"
expect_backup "LXQt, lxqt-globalkeysd running" "$config"
refused_changes_table "LXQt, lxqt-globalkeysd running"
tools_path=/usr/bin:/bin

# --- Settings stores on a private session bus ----------------------------------

if command -v dbus-daemon >/dev/null && command -v gsettings >/dev/null && command -v dconf >/dev/null; then
  new_home
  shared_home=$home
  # The services the bus starts (dconf's, xfconf's) get its environment:
  # the case's HOME, never the one this test runs with.
  env -i PATH=/usr/bin:/bin HOME="$shared_home" dbus-daemon --session --nofork --nopidfile --print-address=3 \
    --address="unix:path=$work/bus" 3>"$work/bus.address" >/dev/null 2>&1 </dev/null &
  bus_pid=$!
  for _ in $(seq 100); do [ -s "$work/bus.address" ] && break; sleep 0.05; done
  bus=unix:path=$work/bus
  in_store() { env -i PATH=/usr/bin:/bin HOME="$shared_home" DBUS_SESSION_BUS_ADDRESS="$bus" "$@"; }
  home=$shared_home

  if gsettings list-keys org.gnome.settings-daemon.plugins.media-keys >/dev/null 2>&1; then
    session=(XDG_CURRENT_DESKTOP=GNOME)
    desktop_name=GNOME
    other=/org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/custom0/
    in_store gsettings set org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$other name "'my own tool'"
    in_store gsettings set org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$other command "'my-own-tool'"
    in_store gsettings set org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$other binding "'<Super><Alt>F10'"
    in_store gsettings set org.gnome.settings-daemon.plugins.media-keys custom-keybindings "['$other']"
    dump() { in_store dconf dump /; }
    foreign() { in_store gsettings get org.gnome.settings-daemon.plugins.media-keys custom-keybindings | grep -qF "'$other'" &&
      [ "$(in_store gsettings get org.gnome.settings-daemon.plugins.media-keys.custom-keybinding:$other binding)" = "'<Super><Alt>F10'" ]; }
    bound_command() { in_store dconf read /org/gnome/settings-daemon/plugins/media-keys/custom-keybindings/brantivo/command | gvariant_text | shell_words; }
    desktop_table "GNOME, another custom shortcut" Super+Alt+F10 "my own tool"
    refused_changes_table GNOME
    run_key bind Super+Alt+S
    expect_match "GNOME: the screen reader's key is taken" "$status $err" "3 *'screenreader'*"
    in_store dconf reset -f /
    run_key bind
    run_key remove
    expect "GNOME, no custom shortcut before: after remove dconf holds nothing" "$(dump)" ""
  else
    echo "not run here: GNOME (gnome-settings-daemon-common is not installed)"
  fi

  if gsettings list-keys org.cinnamon.desktop.keybindings >/dev/null 2>&1; then
    in_store dconf reset -f /
    session=(XDG_CURRENT_DESKTOP=X-Cinnamon)
    desktop_name=Cinnamon
    in_store gsettings set org.cinnamon.desktop.keybindings.custom-keybinding:/org/cinnamon/desktop/keybindings/custom-keybindings/custom0/ name "'my own tool'"
    in_store gsettings set org.cinnamon.desktop.keybindings.custom-keybinding:/org/cinnamon/desktop/keybindings/custom-keybindings/custom0/ binding "['<Super><Alt>F10']"
    in_store gsettings set org.cinnamon.desktop.keybindings custom-list "['custom0']"
    dump() { in_store dconf dump /; }
    # (Brantivo's entry is the next free number, custom1.)
    foreign() { in_store gsettings get org.cinnamon.desktop.keybindings custom-list | grep -qF "'custom0'" &&
      [ "$(in_store gsettings get org.cinnamon.desktop.keybindings.custom-keybinding:/org/cinnamon/desktop/keybindings/custom-keybindings/custom0/ binding)" = "['<Super><Alt>F10']" ]; }
    bound_command() { in_store dconf read /org/cinnamon/desktop/keybindings/custom-keybindings/custom1/command | gvariant_text | shell_words; }
    desktop_table "Cinnamon, another custom shortcut" Super+Alt+F10 "my own tool"
    refused_changes_table Cinnamon
    run_key bind Super+Alt+S
    expect_match "Cinnamon: the screen reader's key is taken" "$status $err" "3 *'screenreader'*"
  else
    echo "not run here: Cinnamon (cinnamon-desktop-data is not installed)"
  fi

  in_store dconf reset -f /
  session=(XDG_CURRENT_DESKTOP=MATE)
  desktop_name=MATE
  in_store dconf write /org/mate/desktop/keybindings/custom0/name "'my own tool'"
  in_store dconf write /org/mate/desktop/keybindings/custom0/binding "'<Mod4><Alt>F10'"
  in_store dconf write /org/mate/desktop/keybindings/custom0/action "'my-own-tool'"
  dump() { in_store dconf dump /; }
  foreign() { [ "$(in_store dconf read /org/mate/desktop/keybindings/custom0/binding)" = "'<Mod4><Alt>F10'" ]; }
  bound_command() { in_store dconf read /org/mate/desktop/keybindings/brantivo/action | gvariant_text | shell_words; }
  desktop_table "MATE, another custom shortcut" Super+Alt+F10 "my own tool"
  refused_changes_table MATE
  run_key bind
  expect "MATE: the binding says <Mod4>" "$(in_store dconf read /org/mate/desktop/keybindings/brantivo/binding)" "'<Mod4><Alt>b'"
  run_key remove

  if command -v xfconf-query >/dev/null; then
    session=(XDG_CURRENT_DESKTOP=XFCE)
    desktop_name=Xfce
    xq() { in_store xfconf-query -c xfce4-keyboard-shortcuts "$@"; }
    run_key bind
    expect_match "Xfce, before xfsettingsd has set up the shortcuts: bind fails in one line" "$status $err" "1 *xfsettingsd*"
    xq -n -t bool -p /commands/custom/override -s true
    xq -n -t string -p '/commands/custom/<Super><Alt>F10' -s my-own-tool
    xq -n -t string -p '/xfwm4/custom/<Alt>F4' -s close_window_key
    dump() { xq -l -v | sort; }
    foreign() { [ "$(xq -p '/commands/custom/<Super><Alt>F10')" = my-own-tool ]; }
    bound_command() { xq -p '/commands/custom/<Super><Alt>b' | shell_words; }
    desktop_table "Xfce, another command shortcut" Super+Alt+F10 "my-own-tool"
    refused_changes_table Xfce
    run_key bind Alt+F4
    expect_match "Xfce: the window manager's key is taken" "$status $err" "3 *close_window_key*"
  else
    echo "not run here: Xfce (xfconf is not installed)"
  fi
else
  echo "not run here: GNOME, Cinnamon, MATE, Xfce (dbus-daemon, gsettings or dconf is not installed)"
fi

# --- Started from the menu ----------------------------------------------------

# The launcher's action "Bind a key" runs brantivo-key with no terminal: its
# outcome shows as a notification, through a notify-send that records what
# it is given (first on PATH; a line break is ~), the same line a terminal
# shows: a binding, a taken key, a failure, with what the user must do
# besides (here sway, which does not run, is to reload its config). Run in
# a terminal (script's), it shows none. A notify-send that never ends, as
# one waiting on a notification server that hangs, holds up the run 5 s.
mkdir "$work/notifying" "$work/hanging"
printf '#!/bin/sh\nprintf "%%s|" "$@" | tr "\\n" "~" >>"$NOTIFIED"\necho >>"$NOTIFIED"\n' >"$work/notifying/notify-send"
printf '#!/bin/sh\nexec sleep 60\n' >"$work/hanging/notify-send"
chmod 755 "$work/notifying/notify-send" "$work/hanging/notify-send"
reload_sway="~sway did not answer swaymsg reload: reload its config yourself (Super+Shift+C in its default config)"
new_home
bus=
mkdir -p "$home/.config/sway"
printf 'bindsym Mod4+Mod1+F10 exec my-own-tool\n' >"$home/.config/sway/config"
while IFS='|' read -r desktop words expected_status expected; do
  rm -f "$work/notified"
  session=(XDG_CURRENT_DESKTOP=$desktop)
  faults=(PATH="$work/notifying:/usr/bin:/bin" NOTIFIED="$work/notified")
  read -ra arguments <<<"$words"
  run_key "${arguments[@]}"
  faults=()
  expect_match "from the menu, $desktop: brantivo-key $words: one notification of the outcome" \
    "$status $(cat "$work/notified" 2>/dev/null)" "$expected_status --app-name=Brantivo|--icon=brantivo|Brantivo's key|${expected/@reload/$reload_sway}|"
done <<'EOF'
sway|bind|0|Super+Alt+B starts Brantivo on sway now@reload
sway|bind Super+Alt+F10|3|Super+Alt+F10 is taken on sway by 'bindsym Mod4+Mod1+F10 exec my-own-tool' in *; nothing changed
sway|remove|0|Super+Alt+B no longer starts Brantivo on sway@reload
Unity|bind|1|this desktop is not supported*bind Super+Alt+B to the command *
EOF
session=(XDG_CURRENT_DESKTOP=sway)
faults=(PATH="$work/hanging:/usr/bin:/bin")
started=$SECONDS
run_key bind
faults=()
expect "from the menu, a notification that hangs: bind ends all the same, within 15 s" \
  "$status $((SECONDS - started < 15))" "0 1"
run_key remove
rm -f "$work/notified"
script -qec "$(printf '%q ' env -i PATH="$work/notifying:/usr/bin:/bin" HOME="$home" XDG_CURRENT_DESKTOP=sway NOTIFIED="$work/notified" "$command" bind)" /dev/null </dev/null >/dev/null 2>&1
expect "in a terminal: no notification" "$(cat "$work/notified" 2>/dev/null)" ""
grep -qF "Brantivo's key" "$home/.config/sway/config" && ok "in a terminal: it bound all the same" || not_ok "in a terminal: nothing was bound"

# --- Elsewhere, and the command line -----------------------------------------

new_home
bus=
session=(XDG_CURRENT_DESKTOP=Unity)
run_key bind
expect_match "an unsupported desktop: status 1, one line, how to bind by hand" "$status $(wc -l <<<"$err") $err" \
  "1 1 *not supported*bind $default_key to the command $brantivo_path*"
session=(XDG_CURRENT_DESKTOP=sway)
while IFS='|' read -r words expected; do
  read -ra arguments <<<"$words"
  run_key "${arguments[@]}"
  expect_match "usage: brantivo-key $words" "$status $err" "$expected"
done <<'EOF'
bind Super+Alt|2 *not a key*
bind Super+Alt+Y+Q|2 *not one of Ctrl, Alt, Shift, Super*
bind y|2 *would type a character*
bind Shift+y|2 *would type a character*
bind Ctrl+Alt+F3|2 *virtual terminal*
bind Super+Alt+F25|2 *not a key*
bind Super+Alt+B Super+Alt+C|2 *one key at most*
show more|2 *takes nothing*
frobnicate|2 *unknown command*
EOF
run_key bind Ctrl+Alt+F13
expect "Ctrl+Alt+F13 switches no terminal: it binds" "$status" 0
run_key --version
expect_match "--version" "$status $out" "0 brantivo-key [0-9]*"
run_key --help
expect_match "--help" "$status $out" "0 Usage: brantivo-key*"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
