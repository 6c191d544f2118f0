#!/usr/bin/env bash
# The Wayland compositor tests (tests/wayland), and the tests of Brantivo's
# key on sway, KWin (Plasma 6's global shortcuts), labwc and Hyprland
# (tests/desktops), on the desktops as Debian testing ships them today, each
# compositor with its Xwayland and without it, in a Debian testing root where
# Brantivo is built from the source tree: Debian 12's compositors, which
# `make test` runs, offer only the wlr data-control protocol, and this is
# where the ext one meets real compositors; labwc and Plasma 6's global
# shortcuts are only here. Testing changes daily, so this is not part of
# `make test`.
#
# Usage: test-current-desktops.sh [DIR [SOURCE]]   (described below). Needs
# root and a Debian mirror (MIRROR, or this machine's apt's). Exit status: 0
# when every compositor passed, non-zero otherwise.
set -euo pipefail

# DIR is where the root, the build and the report live (default:
# build-current-desktops in this checkout); the root is made with debootstrap
# on the first run and brought up to date on later ones. SOURCE is the source
# tree to build (default: this checkout). JOBS sets the build's parallel jobs
# (default: every processor). HEAVY_LOCK, when set, names a file held with
# flock during the build and the tests, for machines whose heavy jobs take
# turns.
checkout=$(cd "$(dirname "$0")/.." && pwd)
dir=$(realpath -m "${1:-$checkout/build-current-desktops}")
source_tree=$(cd "${2:-$checkout}" && pwd)
root=$dir/root
build=/var/tmp/brantivo-build # in the root
report=$dir/report.txt

if [ "$(id -u)" -ne 0 ]; then
  echo "$0 needs root: it makes a Debian root with debootstrap and runs the tests in it" >&2
  exit 1
fi
[ -f "$source_tree/tests/wayland/compositor_test.sh" ] || { echo "not a Brantivo source tree: $source_tree" >&2; exit 2; }
"$checkout/scripts/install-deps.sh" current-desktops

# shellcheck source=debian-root.sh
. "$checkout/scripts/debian-root.sh"
choose_debian_mirror

# What the root holds besides what the source tree's install-deps.sh names
# for a build: the compositors, their Xwayland, the peers the tests use, and
# the tools of the test suites' build.
desktop_packages=(sway kwin-wayland mutter labwc weston cage phoc xwayland
  wl-clipboard wtype xclip x11-utils xvfb xdotool dbus-daemon python3-dbus util-linux passwd iproute2 procps
  plasma-wayland-protocols kglobalacceld kded6
  libgl1-mesa-dri libgtest-dev libgmock-dev)
# Compositors that testing may be without for a while: installed where
# testing has them; their tests say "not installed" otherwise.
optional_packages=(wayfire hyprland)

unmount_on_exit

heavy() {
  if [ -n "${HEAVY_LOCK:-}" ]; then flock "$HEAVY_LOCK" "$@"; else "$@"; fi
}

# --- The root ----------------------------------------------------------------------

mkdir -p "$dir"
[ ! -d "$root" ] || unmount_all
# debootstrap removes its own folder from the root when it has finished.
if [ ! -f "$root/etc/debian_version" ] || [ -e "$root/debootstrap" ]; then
  echo "== making a Debian testing root in $root (debootstrap --variant=minbase)"
  rm -rf "$root"
  debootstrap --variant=minbase testing "$root" "$mirror" >"$dir/debootstrap.log" 2>&1 ||
    { tail -n 20 "$dir/debootstrap.log"; echo "debootstrap failed; its log: $dir/debootstrap.log"; exit 1; }
fi

mount_system_folders
# As a booting system makes it (tmpfiles.d/x11.conf): Xwayland refuses a
# socket folder without the sticky bit, as the first compositor, running as
# a user, would make it.
install -d -m 1777 "$root/tmp/.X11-unix"
mount_in /src --bind "$source_tree"
mount -o remount,bind,ro "$root/src"

# No service starts inside the root when its package is installed.
printf '#!/bin/sh\nexit 101\n' >"$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"
echo "deb $mirror testing main" >"$root/etc/apt/sources.list"
# The mirror may be a snapshot or a local copy whose Release file has
# outlived its Valid-Until: its packages are still testing's.
echo 'Acquire::Check-Valid-Until "false";' >"$root/etc/apt/apt.conf.d/50snapshot-mirror"
cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true

echo "== bringing the root up to date and installing what the tests need"
apt_get() { in_root apt-get -o DPkg::Lock::Timeout=600 -qq "$@"; }
apt_get update
apt_get -y full-upgrade >"$dir/apt.log"
apt_get -y install --no-install-recommends "${desktop_packages[@]}" >>"$dir/apt.log"
not_in_testing=()
for package in "${optional_packages[@]}"; do
  if [[ $(in_root apt-cache policy "$package") == *"Candidate: "[^\(]* ]]; then
    apt_get -y install --no-install-recommends "$package" >>"$dir/apt.log"
  else
    echo "   $package: not in Debian testing today"
    not_in_testing+=("$package")
  fi
done
in_root /src/scripts/install-deps.sh build >>"$dir/apt.log"
apt_get -y autoremove --purge >>"$dir/apt.log"
apt_get clean

# --- Build and test ------------------------------------------------------------------

echo "== building Brantivo from $source_tree"
# A build tree made from another source tree starts afresh.
built_from=$root$build.source
if [ "$(cat "$built_from" 2>/dev/null)" != "$source_tree" ]; then
  rm -rf "${root:?}$build"
  echo "$source_tree" >"$built_from"
fi
heavy chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 sh -c "
  cmake -S /src -B $build -DCMAKE_BUILD_TYPE=RelWithDebInfo >/dev/null &&
  cmake --build $build -j ${JOBS:-\$(nproc)}" >"$dir/build.log" 2>&1 ||
  { tail -n 40 "$dir/build.log"; echo "the build failed; its log: $dir/build.log"; exit 1; }
warnings=$(grep -c 'warning:' "$dir/build.log" || true)

echo "== the compositor tests"
: >"$report"
in_report=/var/tmp/brantivo-report.txt
in_key_report=/var/tmp/brantivo-key-report.txt
key_report=$dir/key-report.txt
rm -f "$root$in_report" "$root$in_key_report"
: >"$key_report"
tests_status=0
heavy chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/sbin:/usr/bin:/sbin:/bin LANG=C.UTF-8 \
  BRANTIVO_WAYLAND_REPORT="$in_report" BRANTIVO_KEY_REPORT="$in_key_report" sh -c "cd $build && ctest -R '^(wayland_|desktop_key_(sway|kwin|labwc|hyprland)\$)' --output-on-failure" \
  >"$dir/tests.log" 2>&1 || tests_status=$?
cat "$dir/tests.log"
[ ! -f "$root$in_report" ] || cp "$root$in_report" "$report"
[ ! -f "$root$in_key_report" ] || cp "$root$in_key_report" "$key_report"

{
  echo
  echo "== Debian testing as of $(date -u +%Y-%m-%d), Brantivo from $source_tree" \
    "($(git -C "$source_tree" describe --always --dirty 2>/dev/null || echo 'not a git checkout'))"
  echo "   built with $(in_root sh -c 'g++ --version | head -n 1'), $warnings compiler warnings in what this run compiled (log: $dir/build.log)"
  printf '%-23s | %-28s | %-22s | %-64s | %-30s | %s\n' compositor version Xwayland "data-control offered" \
    "Brantivo bound" cases
  while IFS=$'\t' read -r setup version xwayland offered bound cases not_passed; do
    printf '%-23s | %-28s | %-22s | %-64s | %-30s | %s\n' "$setup" "$version" "$xwayland" "$offered" "$bound" \
      "$cases${not_passed:+ ($not_passed)}"
  done <"$report"
  for compositor in sway kwin mutter labwc wayfire weston cage phoc hyprland; do
    for setup in "$compositor" "$compositor without Xwayland"; do
      cut -f1 "$report" | grep -qxF "$setup" || printf '%-23s | no result: see %s\n' "$setup" "$dir/tests.log"
    done
  done
  for package in "${not_in_testing[@]}"; do echo "   ($package is not installed: it is not in Debian testing today)"; done
  # Brantivo's key, bound and pressed through each desktop (tests/desktops):
  # each test's verdict, and how long from the key press to the URL.
  echo
  printf '%-30s | %-60s | %s\n' "Brantivo's key on" verdict "key press to URL"
  while IFS=$'\t' read -r desktop verdict times; do
    printf '%-30s | %-60s | %s\n' "$desktop" "$verdict" "$times"
  done <"$key_report"
} | tee -a "$dir/tests.log"
exit $tests_status
