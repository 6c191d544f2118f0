#!/usr/bin/env bash
# `make run`: runs Brantivo on the caller's display, or, where there is none,
# shows a whole job on a private Xvfb: sample advertisement data on the
# clipboard, the run, the clipboard afterwards and the tone that was played.
# Usage: run-demo.sh BUILD_DIR
set -euo pipefail
build=${1:-build}
brantivo=$build/app/brantivo
tone_report=$build/tests/tone_report

if [ -n "${DISPLAY:-}" ] && xdpyinfo >/dev/null 2>&1; then
  exec "$brantivo"
fi

# The demonstration's clipboard peer; make run installs it on Debian.
command -v xclip >/dev/null || { echo "run-demo.sh: xclip is not installed; it puts the sample text on the private display's clipboard" >&2; exit 1; }

work=$(mktemp -d)
. "$(dirname "$0")/private-display.sh"
trap 'stop_private_display; rm -rf "$work"' EXIT
start_private_display
capture_sound_to "$work/sound.wav"

shorten() { tr '\r\n' '  ' | cut -c1-72; }

show_run() {
  local title=$1 text=$2
  rm -f "$work/sound.wav"
  printf "%s" "$text" | xclip -selection clipboard -i 2>/dev/null
  echo "$title"
  echo "  clipboard before: $(xclip -selection clipboard -o | shorten)"
  local start end status=0
  start=$(date +%s%N)
  "$brantivo" || status=$?
  end=$(date +%s%N)
  printf '  brantivo:         exit status %d after %.2f s\n' "$status" "$(((end - start) / 1000000))e-3"
  echo "  clipboard after:  $(xclip -selection clipboard -o | shorten)"
  echo "  heard:            $("$tone_report" "$work/sound.wav" 2>&1)"
}

echo "No display here: Brantivo runs on a private Xvfb ($DISPLAY), its sound captured to a file."
echo
show_run "1. The debug data of an advertisement is on the clipboard" \
  $'{\r\n  "adFormat": "15_0_1",\r\n  "addocid": "dQw4w9WgXcQ",\r\n  "cpn": "J8pX2c4Hq1mZ0aLk"\r\n}'
echo
show_run "2. Some other text is on the clipboard" \
  "Meeting notes: ship the release on Friday."
