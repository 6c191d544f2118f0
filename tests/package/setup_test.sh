#!/usr/bin/env bash
# The Windows setup that `make package-windows` made, run under wine in a
# fresh prefix as a script or an administrator runs it: silent install, the
# files, the Start-menu shortcut (its target and key read from the .lnk file
# itself), the apps list's entry, a whole run of the installed brantivo.exe,
# setup again over it with and without /HOTKEY, and the silent uninstall,
# after which nothing of it is left; then setup with its pages, as a user
# runs it.
# The setup's own icon and version come first, read with icoutils' wrestool.
# Run by `make test-package-windows` (and so by `make test-windows`).
# Usage: setup_test.sh WINDOWS_BUILD_DIR
set -uo pipefail

# shellcheck source=package_checks.sh
source "$(dirname "$0")/package_checks.sh"
build=$(realpath "${1:-$root/build-win}")
setup=$build/brantivo-$version-setup.exe
release_file setup "$setup"

# What Explorer shows of the setup file itself: its icon, Brantivo's (wrestool
# rebuilds an .ico from the group's resources, with the group's own entry
# after the images), and its version and publisher.
icon=$build/packaging/brantivo.ico
check "the setup's icon is Brantivo's" \
  cmp -s -n "$(stat -c %s "$icon")" <(wrestool -x -t 14 "$setup") "$icon"
version_value() { # version_value NAME: that string of the version resource
  wrestool -x --raw -t 16 "$setup" | iconv -f utf-16le -t utf-8 -c | tr -c '[:print:]' '\n' |
    grep -v '^$' | sed -n "/^$1\$/{n;p;q}"
}
expect "the setup's product name" "$(version_value ProductName)" Brantivo
expect "the setup's product version" "$(version_value ProductVersion)" "$version"
expect "the setup's publisher" "$(version_value CompanyName)" "The Brantivo authors"

# shellcheck source=../../scripts/wine-session.sh
source "$root/scripts/wine-session.sh"
trap 'stop_wine_session; rm -rf "$work"' EXIT
start_wine_session "$work/prefix" "$work/home" || exit 1

windows() { # windows PROGRAM [ARGUMENT...]: runs it, its output without CRs
  "$wine" "$@" </dev/null 2>/dev/null | tr -d '\r'
  return "${PIPESTATUS[0]}"
}
unix_path() {
  windows winepath.exe -u "$1" 2>/dev/null
}
local_app_data=$(windows cmd.exe /c echo %LOCALAPPDATA%)
app_data=$(windows cmd.exe /c echo %APPDATA%)
folder="$local_app_data\\Programs\\Brantivo"
shortcut="$app_data\\Microsoft\\Windows\\Start Menu\\Programs\\Brantivo.lnk"
uninstall_key='HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Brantivo'
installed=$(unix_path "$folder")
shortcut_file=$(unix_path "$shortcut")
echo "installs into $folder"

# run_setup ARGUMENT...: the setup's exit status
run_setup() {
  windows "$setup" "$@" >/dev/null
}
shortcut_line() { # shortcut_line FIELD: that line of shortcut_reader's
  windows "$build/tests/windows/shortcut_reader.exe" "$shortcut" | sed -n "s/^$1: //p"
}
registry_value() { # registry_value NAME: the uninstall entry's value
  windows reg.exe query "$uninstall_key" /v "$1" | sed -n "s/^ *$1 *REG_[A-Z_]* *//p"
}
# The lines of the user's whole registry, as wine holds it now (its files on
# disk lag), that name Brantivo; but for wine's own keys, where wine notes the
# desktop entry it made of the Start-menu shortcut.
user_registry_mentions() {
  windows regedit.exe /E 'C:\user-registry.reg' HKEY_CURRENT_USER
  iconv -f utf-16le -t utf-8 -c "$WINEPREFIX/drive_c/user-registry.reg" |
    awk '/^\[/ { wine = index($0, "[HKEY_CURRENT_USER\\Software\\Wine") == 1 }
         !wine && tolower($0) ~ /brantivo/ { count++ }
         END { print count + 0 }'
}
entries() { # the apps list's entries whose name is Brantivo's
  windows reg.exe query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall' | grep -ci '\\Brantivo$'
}

expect "silent install: exit status" "$(run_setup /S; echo $?)" 0
for file in brantivo.exe README.md LICENSE brantivo.ico uninstall.exe; do
  check "installed: $file" test -f "$installed/$file"
done
check "the installed brantivo.exe is the one make test-windows checked" cmp -s "$installed/brantivo.exe" "$build/app/brantivo.exe"
check "the installed README.md is the project's" cmp -s "$installed/README.md" "$root/README.md"
check "the installed LICENSE is the project's" cmp -s "$installed/LICENSE" "$root/LICENSE"
check "the Start-menu shortcut Brantivo.lnk" test -f "$shortcut_file"
expect "the shortcut starts the installed brantivo.exe" "$(shortcut_line target)" "$folder\\brantivo.exe"
expect "the shortcut's icon" "$(shortcut_line icon)" "$folder\\brantivo.ico"
expect "the shortcut's key is the default, Ctrl+Alt+F8" "$(shortcut_line 'hot key')" "0x0677 (Ctrl+Alt+F8)"
expect "apps list: one entry" "$(entries)" 1
expect "apps list: name" "$(registry_value DisplayName)" Brantivo
expect "apps list: version" "$(registry_value DisplayVersion)" "$version"
expect "apps list: publisher" "$(registry_value Publisher)" "The Brantivo authors"
expect "apps list: icon" "$(registry_value DisplayIcon)" "$folder\\brantivo.ico"
expect "apps list: uninstaller" "$(registry_value UninstallString)" "\"$folder\\uninstall.exe\""
expect "apps list: silent uninstaller" "$(registry_value QuietUninstallString)" "\"$folder\\uninstall.exe\" /S"

# The installed program does a whole run: the link after advertisement data,
# other text left alone.
echo "a whole run of the installed brantivo.exe:"
# (Its files go into brantivo_exe.run in the folder it runs in.)
(cd "$work" && windows "$build/tests/windows/brantivo_exe_check.exe" "$folder\\brantivo.exe" whole-run) | sed 's/^/  /'
expect "the installed brantivo.exe: its whole runs" "${PIPESTATUS[0]}" 0

# Setup again over the install, this one or a newer one (made here from the
# same script, with a higher version): one install, in the same place, with
# the key that /HOTKEY names or, without it, the one the shortcut has. A
# /HOTKEY that names no key changes nothing.
newer_version=$version.1
newer_setup=$work/brantivo-$newer_version-setup.exe
makensis -V1 -DVERSION="$newer_version" -DFILE_VERSION="$newer_version.0" -DPUBLISHER="The Brantivo authors" \
  -DCOPYRIGHT="Copyright (c) The Brantivo authors" -DEXE="$build/app/brantivo.exe" -DREADME="$root/README.md" \
  -DLICENSE="$root/LICENSE" -DICON="$icon" -DOUTFILE="$newer_setup" "$root/packaging/setup.nsi" ||
  fail "a newer setup could not be made"
again=(
  "$setup|/HOTKEY=Ctrl+Shift+F9|0|0x0378 (Ctrl+Shift+F9)|$version"
  "$setup||0|0x0378 (Ctrl+Shift+F9)|$version"
  "$newer_setup||0|0x0378 (Ctrl+Shift+F9)|$newer_version"
  "$setup|/HOTKEY=ctrl+alt+shift+k|0|0x074b (Ctrl+Alt+Shift+K)|$version"
  "$setup|/HOTKEY=Ctrl+Banana|2|0x074b (Ctrl+Alt+Shift+K)|$version"
  "$setup|/HOTKEY=F0|2|0x074b (Ctrl+Alt+Shift+K)|$version"
  "$setup|/HOTKEY=none|0|0x0000 (none)|$version"
)
for case in "${again[@]}"; do
  IFS='|' read -r program option status key listed_version <<<"$case"
  name="$(basename "$program" -setup.exe) again${option:+ with $option}"
  # shellcheck disable=SC2086 # no option: no argument
  expect "$name: exit status" "$(windows "$program" /S $option >/dev/null; echo $?)" "$status"
  expect "$name: the shortcut's key" "$(shortcut_line 'hot key')" "$key"
  expect "$name: one entry in the apps list" "$(entries)" 1
  expect "$name: the entry's version" "$(registry_value DisplayVersion)" "$listed_version"
  expect "$name: one install" "$(find "$(dirname "$installed")" -maxdepth 1 -iname 'brantivo*' | wc -l)" 1
  check "$name: brantivo.exe in place" cmp -s "$installed/brantivo.exe" "$build/app/brantivo.exe"
done

# The uninstaller copies itself elsewhere and lets the copy work, as NSIS's
# do; its /S returns at once, so the end is waited for here.
expect "silent uninstall: exit status" "$(windows "$folder\\uninstall.exe" /S >/dev/null; echo $?)" 0
for _ in $(seq 150); do
  [ -e "$installed" ] || [ -e "$shortcut_file" ] || break
  sleep 0.2
done
check "uninstalled: no folder $folder" test ! -e "$installed"
check "uninstalled: no shortcut" test ! -e "$shortcut_file"
expect "uninstalled: no file named Brantivo in the prefix" \
  "$(find "$WINEPREFIX/drive_c" -iname '*brantivo*' | sed "s|^$WINEPREFIX/||")" ""
check "uninstalled: no apps list entry" test "$(entries)" -eq 0
expect "uninstalled: the user's registry names Brantivo nowhere" "$(user_registry_mentions)" 0

# Setup as a user runs it: the keys pressed on its first page, the shortcut
# key's field, become the shortcut's; Enter goes on, and once it has
# installed, Enter on its last page ends it. (x11_window types them at the X
# server, which wine passes on as Windows' keyboard would.)
if cc -O2 -o "$work/x11_window" "$root/tests/windows/x11_window.c" -lX11 -lXtst; then
  "$wine" "$setup" >/dev/null 2>&1 </dev/null &
  setup_pid=$!
  # The last page's caption is NSIS's Modern UI's: the name and a space.
  # It may come before the page is ready for keys: Enter until setup ends.
  if "$work/x11_window" "Brantivo Setup" keys Control_L+Shift_L+F7 Return >/dev/null; then
    for _ in $(seq 60); do
      kill -0 "$setup_pid" 2>/dev/null || break
      "$work/x11_window" "Brantivo Setup " keys Return >/dev/null 2>&1
      sleep 0.5
    done
  fi
  if kill -0 "$setup_pid" 2>/dev/null; then
    kill "$setup_pid"
    fail "setup with its pages: its pages never came or it did not end"
  fi
  wait "$setup_pid"
  expect "setup with its pages: the key typed into its field" "$(shortcut_line 'hot key')" "0x0376 (Ctrl+Shift+F7)"
  expect "setup with its pages: the shortcut starts the installed brantivo.exe" "$(shortcut_line target)" \
    "$folder\\brantivo.exe"
  windows "$folder\\uninstall.exe" /S >/dev/null
  for _ in $(seq 150); do
    [ -e "$installed" ] || break
    sleep 0.2
  done
else
  fail "setup with its pages: x11_window.c did not build"
fi

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
