#!/usr/bin/env bash
# The arm64 package as a user of an arm64 Debian 12 system (Raspberry Pi OS
# 64-bit is one) installs it: `apt install ./brantivo_<version>_arm64.deb`
# in a minimal arm64 Debian 12 root made with debootstrap, its dependencies
# resolved and downloaded from Debian's arm64 packages, then
# `brantivo --version` run there. Everything in the root runs under
# qemu-user, through binfmt_misc (scripts/arm64-emulation.sh).
# Passes when apt installs the package, dpkg lists it installed for arm64 with
# every package it depends on, and brantivo --version prints its version.
# Prints how long the install took.
#
# Usage: test-arm64-root.sh PACKAGE
# The pristine root is made on the first run and kept in BRANTIVO_ARM64_ROOT
# (default /var/cache/brantivo-arm64-root), outside every checkout. Each
# check runs in an overlay on it, thrown away before the next; only the
# packages apt downloads are kept (in archives/).
#
# Needs root (debootstrap, chroot, mounts), binfmt_misc and a Debian mirror:
# MIRROR, or else the one this machine's apt takes Debian's packages from.
# Exit status: 0 when every check passed, 1 when one failed, 2 when it could
# not run, 77 when this machine runs no arm64 program through binfmt_misc
# (the check is then not run here, and says why).
set -euo pipefail

checkout=$(cd "$(dirname "$0")/.." && pwd)
[ $# -eq 1 ] || { echo "usage: $0 PACKAGE" >&2; exit 2; }
deb=$(realpath "$1")
[ -f "$deb" ] || { echo "no package $deb" >&2; exit 2; }
cache=$(realpath -m "${BRANTIVO_ARM64_ROOT:-/var/cache/brantivo-arm64-root}")
pristine=$cache/pristine
root=$cache/root
suite=bookworm

if [ "$(id -u)" -ne 0 ]; then
  echo "$0 needs root: it makes a Debian root with debootstrap and installs the package in it" >&2
  exit 2
fi
version=$(dpkg-deb -f "$deb" Version)
"$checkout/scripts/install-deps.sh" test-arm64

# shellcheck source=arm64-emulation.sh
. "$checkout/scripts/arm64-emulation.sh"
if ! arm64_binfmt; then
  echo "not run here: the package installed in an arm64 Debian root ($binfmt_unavailable)"
  exit 77
fi
# shellcheck source=debian-root.sh
. "$checkout/scripts/debian-root.sh"
choose_debian_mirror

lock_cache

# --- The pristine root, made once, and this check's overlay on it ---------------

make_pristine_root "$suite arm64 minbase" "an arm64 Debian 12 root" --arch=arm64 --variant=minbase
mount_fresh_overlay
cp "$deb" "$root/root/"
package=./$(basename "$deb")

start_check_log

machine=$(in_root uname -m 9>&-)
if [ "$machine" = aarch64 ]; then pass "the root's programs run as aarch64 ones"; else
  fail "the root's programs run as aarch64 ones, not $machine"; fi

start=$(date +%s%N)
install_status=0
in_root sh -c 'cd /root && apt-get -qq update && apt-get install -y --no-install-recommends "$1"' sh "$package" \
  >>"$log" 2>&1 9>&- || install_status=$?
install_time=$((($(date +%s%N) - start) / 1000000))
printf '== apt install %s took %.1f s (exit status %d)\n' "$package" "${install_time}e-3" "$install_status"
if [ $install_status -eq 0 ]; then pass "apt installs $package with its dependencies"; else
  fail "apt installs $package with its dependencies"
  tail -n 20 "$log"
fi
status=$(in_root dpkg-query -W -f='${Status} ${Version} ${Architecture}' brantivo 2>&1 9>&- || true)
if [ "$status" = "install ok installed $version arm64" ]; then pass "dpkg: $status"; else
  fail "dpkg lists brantivo as '$status', expected 'install ok installed $version arm64'"; fi
# Each package the package depends on is installed, for arm64.
depends=$(dpkg-deb -f "$deb" Depends | tr -d ' ' | tr ',' '\n' | sed 's/(.*//')
for dependency in $depends; do
  installed=$(in_root dpkg-query -W -f='${Status} ${Architecture} ${Version}' "$dependency" 2>/dev/null 9>&- || true)
  if [[ $installed == "install ok installed arm64 "* ]]; then pass "$dependency installed: ${installed#install ok installed }"; else
    fail "$dependency installed for arm64 (dpkg says '$installed')"; fi
done
echo "   (apt set up $(grep -c "^Setting up " "$log") packages, brantivo among them)"
version_status=0
version_line=$(in_root brantivo --version 2>&1 9>&-) || version_status=$?
if [ $version_status -eq 0 ] && [ "$version_line" = "brantivo $version" ]; then pass "brantivo --version: $version_line"; else
  fail "brantivo --version: exit status $version_status, '$version_line'"; fi

echo "(the whole output: $log)"
exit $failed
