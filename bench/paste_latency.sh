#!/usr/bin/env bash
# How soon after launch the watch URL can be pasted, over repeated runs on a
# private Xvfb, beside the shell one-liner that does the same job; and how much
# memory Brantivo takes at its peak. A peer polls the clipboard with xclip in
# both cases, so both times carry the same polling cost.
# Usage: paste_latency.sh BUILD_DIR [RUNS]
set -euo pipefail
build=${1:-build}
runs=${2:-15}
brantivo=$(realpath "$build/app/brantivo")

work=$(mktemp -d)
. "$(dirname "$0")/../scripts/private-display.sh"
trap 'stop_private_display; rm -rf "$work"' EXIT
start_private_display
capture_sound_to "$work/sound.wav"

ad_data=$'{\r\n  "adFormat": "15_0_1",\r\n  "addocid": "dQw4w9WgXcQ",\r\n  "cpn": "J8pX2c4Hq1mZ0aLk"\r\n}'
url=https://www.youtube.com/watch?v=dQw4w9WgXcQ
one_liner() {
  xclip -selection clipboard -o | grep -o '"addocid": "[^"]\{0,11\}' | head -n 1 |
    sed 's|^"addocid": "|https://www.youtube.com/watch?v=|' | xclip -selection clipboard -i
}

now_us() { echo $(($(date +%s%N) / 1000)); }

# Prints the microseconds from the start of "$@" (in the background) until the
# clipboard holds the URL.
time_until_pasteable() {
  printf '%s' "$ad_data" | xclip -selection clipboard -i
  local start
  start=$(now_us)
  "$@" >/dev/null 2>&1 &
  local job=$!
  until [ "$(xclip -selection clipboard -o 2>/dev/null)" = "$url" ]; do :; done
  echo $(($(now_us) - start))
  wait "$job"
}

median() { sort -n | awk '{ v[NR] = $1 } END { m = (NR % 2) ? v[(NR + 1) / 2] : (v[NR / 2] + v[NR / 2 + 1]) / 2; printf "%.1f", m / 1000 }'; }

for _ in $(seq "$runs"); do time_until_pasteable "$brantivo"; done >"$work/brantivo.us"
for _ in $(seq "$runs"); do time_until_pasteable one_liner; done >"$work/one_liner.us"

brantivo_ms=$(median <"$work/brantivo.us")
one_liner_ms=$(median <"$work/one_liner.us")
printf '%s' "$ad_data" | xclip -selection clipboard -i
/usr/bin/time -f %M -o "$work/peak_kb" "$brantivo" >/dev/null 2>&1
peak_kb=$(cat "$work/peak_kb")

echo "Launch until the URL can be pasted, median of $runs runs:"
echo "  brantivo               $brantivo_ms ms"
echo "  xclip | grep | sed | xclip   $one_liner_ms ms"
awk -v a="$brantivo_ms" -v b="$one_liner_ms" 'BEGIN { printf "  ratio                  %.2f\n", a / b }'
echo "Peak resident memory of brantivo: $((peak_kb / 1024)) MiB ($peak_kb KiB)"
