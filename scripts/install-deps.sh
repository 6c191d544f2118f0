#!/usr/bin/env bash
# Installs what building and testing Brantivo needs on a Debian machine, and
# only what is missing. Usage: install-deps.sh [build|test]
set -euo pipefail

build_packages=(cmake make g++ pkg-config libx11-dev freeglut3-dev libglew-dev libopenal-dev)
test_packages=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xclip xsel xdotool x11-utils imagemagick)

wanted=("${build_packages[@]}")
[ "${1:-test}" = test ] && wanted+=("${test_packages[@]}")

missing=()
for package in "${wanted[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q 'install ok installed' || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0

if [ "$(id -u)" -ne 0 ]; then
  echo "Missing Debian packages: ${missing[*]}" >&2
  echo "Install them as root (sudo apt-get install ${missing[*]}) or run this again as root." >&2
  exit 1
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
apt-get update -qq
apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
