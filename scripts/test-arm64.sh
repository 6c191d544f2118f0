#!/usr/bin/env bash
# The arm64 package, checked on this amd64 machine: the package itself, as
# tests/package/deb_test.sh checks the amd64 one; then its program, run
# under qemu-user, doing the whole job on Xvfb (app_test's runs: the watch URL
# and the high tone, other texts unchanged with the low tone, --version and
# --help) and natively on sway without Xwayland (compositor_test.sh's runs:
# the URL kept by the arm64 keeper after the exit, the data-control protocol
# bound, a text without the key unchanged), each tone read from OpenAL
# Soft's capture; last, the package installed with apt in an arm64 Debian 12
# root (scripts/test-arm64-root.sh). The peers and the test programs are this
# machine's own (the dev build in BUILD_DIR). Prints how long each step took.
#
# Usage: test-arm64.sh BUILD_DIR ARM64_PACKAGE_BUILD_DIR
# (make test-arm64 builds both first.) Exit status: 0 when every step passed
# or was not run here, 1 when one failed, 2 when it could not run. A step
# this machine gives no means for (no binfmt_misc: the runs on sway and the
# root) is named "not run here", with why, and never counted as passed.
set -uo pipefail

[ $# -eq 2 ] || { echo "usage: $0 BUILD_DIR ARM64_PACKAGE_BUILD_DIR" >&2; exit 2; }
checkout=$(cd "$(dirname "$0")/.." && pwd)
build=$(realpath "$1")
package_build=$(realpath "$2")
version=$(sed -n 's/^project(brantivo VERSION \([^ )]*\).*/\1/p' "$checkout/CMakeLists.txt")
deb=$package_build/brantivo_${version}_arm64.deb
[ -f "$deb" ] || { echo "no package $deb (make package-arm64 makes it)" >&2; exit 2; }
for program in tests/app/app_test tests/clipboard/clipboard_writer tests/wayland/silent_owner tests/tone_report; do
  [ -x "$build/$program" ] || { echo "no $build/$program (make test-arm64 builds it)" >&2; exit 2; }
done

work=$(mktemp -d /tmp/brantivo-arm64.XXXXXX)
chmod 755 "$work"
trap 'rm -rf "$work"' EXIT
# The program as the package installs it.
dpkg-deb -x "$deb" "$work/package"
brantivo=$work/package/usr/bin/brantivo

# shellcheck source=arm64-emulation.sh
. "$checkout/scripts/arm64-emulation.sh"
if arm64_binfmt; then
  echo "arm64 programs run through binfmt_misc and $(qemu-aarch64-static --version | head -n 1)"
else
  # qemu named directly, with this machine's arm64 libraries: enough for the
  # runs on Xvfb, whose test waits only for the program's own process.
  echo "arm64 programs run through qemu-aarch64-static named directly: $binfmt_unavailable"
  printf '#!/bin/sh\nexec qemu-aarch64-static -L / %s "$@"\n' "$work/package/usr/bin/brantivo" >"$work/brantivo"
  chmod 755 "$work/brantivo"
  brantivo=$work/brantivo
fi

verdicts=()
failures=0
# step TITLE COMMAND...: runs one step, and notes its verdict and time; a
# step that exits 77 was not run here, and says why on its last line.
step() {
  local title=$1 status begin seconds
  shift
  echo
  echo "== $title"
  begin=$(date +%s%N)
  "$@" 2>&1 | tee "$work/step.log"
  status=${PIPESTATUS[0]}
  seconds=$(printf '%.1f' "$((($(date +%s%N) - begin) / 1000000))e-3")
  case $status in
    0) verdicts+=("pass ($seconds s): $title") ;;
    77) verdicts+=("not run here ($seconds s): $title: $(grep -v "^$" "$work/step.log" | tail -n 1 | sed "s/^not run here: //")") ;;
    *) verdicts+=("FAIL ($seconds s): $title (exit status $status)"); failures=$((failures + 1)) ;;
  esac
}
not_run_here() { echo "not run here: $1"; return 77; }

total_begin=$(date +%s)

step "the arm64 package: its fields, files, Depends and lintian" \
  "$checkout/tests/package/deb_test.sh" "$package_build" arm64

step "the arm64 program on Xvfb: the whole job, the tones, --version and --help" \
  env BRANTIVO_UNDER_TEST="$brantivo" "$build/tests/app/app_test" --gtest_filter="$(printf 'brantivo_run.%s:' \
    advertisement_data_gives_the_watch_url_and_the_high_tone \
    texts_without_an_id_stay_on_the_clipboard_with_the_low_tone \
    help_and_version_print_on_standard_output_and_touch_nothing)"

if [ -z "$binfmt_unavailable" ]; then
  step "the arm64 program natively on sway without Xwayland: the job, the keeper, the low tone" \
    env BRANTIVO_WAYLAND_CASES="wayland_copy_then_brantivo binds_the_offered_protocol a_text_without_the_key_stays" \
    "$checkout/tests/wayland/compositor_test.sh" sway without-xwayland "$brantivo" \
    "$build/tests/clipboard/clipboard_writer" "$build/tests/wayland/silent_owner" "$build/tests/tone_report"
else
  # The test finds Brantivo's processes by their name, which qemu named
  # directly does not keep.
  step "the arm64 program natively on sway without Xwayland" \
    not_run_here "on sway: the test finds Brantivo's processes by name, which needs binfmt_misc ($binfmt_unavailable)"
fi

step "the arm64 package installed with apt in an arm64 Debian 12 root" "$checkout/scripts/test-arm64-root.sh" "$deb"

echo
echo "--- the arm64 checks, $(($(date +%s) - total_begin)) s in all:"
printf '%s\n' "${verdicts[@]}"
[ $failures -eq 0 ]
