#!/usr/bin/env bash
# The Win32 clipboard backend against another program. Wine hands its
# clipboard to and from the X11 CLIPBOARD selection, so xclip at the X server
# stands in for the Windows programs a user copies from and pastes into.
# Usage: clipboard_bridge.sh WINE CLIPBOARD_CHECK_EXE BRANTIVO_EXE
set -uo pipefail

wine=$1
check=$2
exe=$3
source "$(dirname "$0")/wine_checks.sh"

read_clipboard() {
  "$wine" "$check" read 2>/dev/null
}

# wine hands a text written on its side to the X server a moment later.
x_clipboard_after_write() { # x_clipboard_after_write EXPECTED
  local text
  for _ in $(seq 100); do
    text=$(xclip -selection clipboard -o 2>/dev/null)
    [ "$text" == "$1" ] && break
    sleep 0.02
  done
  printf %s "$text"
}

ad_data='{"addocid": "dQw4w9WgXcQ", "title": "Ad"}'
printf %s "$ad_data" | x_copy
expect "text copied in another program is read" "$(read_clipboard)" "$ad_data"

url="https://www.youtube.com/watch?v=dQw4w9WgXcQ"
"$wine" "$check" write "$url"
expect "written text pastes in another program" "$(x_clipboard_after_write "$url")" "$url"

# The program that wrote the text has ended; the text outlives it.
expect "written text reads back in a later program" "$(read_clipboard)" "$url"

# brantivo.exe between two X programs: advertisement data copied in one, the
# link pasted in the other.
printf %s "$ad_data" | x_copy
"$wine" "$exe" >/dev/null 2>&1 </dev/null
expect "brantivo.exe: exit status after text copied in an X program" "$?" 0
expect "brantivo.exe: its link pastes in an X program" "$(x_clipboard_after_write "$url")" "$url"

printf '\x89PNG\r\n\x1a\n' | x_copy image/png
expect "an image copied in another program reads as empty" "$(read_clipboard)" ""

finish
