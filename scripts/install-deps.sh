#!/usr/bin/env bash
# Installs what building and testing Brantivo needs on a Debian machine, and
# only what is missing. Usage:
# install-deps.sh [build|run|test|package|package-arm64|test-arm64|windows|current-desktops|fresh-clone]
# (run: the program and `make run`'s demonstration on a private Xvfb; package:
# the Debian package; package-arm64: the arm64 package's cross build, with
# the arm64 libraries as multiarch packages beside the amd64 ones; test-arm64:
# besides, qemu-user, the arm64 OpenGL drivers its runs on Xvfb need, and
# making the arm64 root of scripts/test-arm64-root.sh; windows: the mingw-w64
# cross build of brantivo.exe, its tests under wine and its zip;
# current-desktops and fresh-clone: making the Debian roots of
# scripts/test-current-desktops.sh and scripts/test-fresh-clone.sh)
set -euo pipefail

build_packages=(cmake make g++ pkg-config libx11-dev libwayland-dev wayland-protocols libxkbcommon-dev freeglut3-dev libglew-dev libopenal-dev)
# xdpyinfo (x11-utils) tells whether there is a display to run on.
run_packages=(xvfb xclip x11-utils)
test_packages=(clang libclang-rt-14-dev libgtest-dev libgmock-dev libbenchmark-dev
  xvfb xclip xsel xdotool x11-utils pulseaudio pulseaudio-utils
  sway kwin-wayland mutter weston cage phoc xwayland wl-clipboard wtype plasma-wayland-protocols iproute2 dbus-daemon python3-dbus i3-wm openbox
  # (The desktops whose key daemons tests/desktops starts; MATE's custom
  # shortcuts need the control center's schema.)
  gnome-shell gnome-settings-daemon xfce4-settings xfconf mate-settings-daemon mate-control-center-common lxqt-globalkeys cinnamon dconf-cli
  # (brantivo-key's table test: GSettings with the schemas it reads, dconf
  # and xfconf on a private bus.)
  libglib2.0-bin dconf-service gnome-settings-daemon-common cinnamon-desktop-data mate-settings-daemon-common
  lintian man-db file appstream desktop-file-utils)
package_packages=(dpkg-dev)
windows_packages=(cmake make gcc libc6-dev libx11-dev libxtst-dev xz-utils patch mingw-w64
  gcc-mingw-w64-x86-64-posix g++-mingw-w64-x86-64-posix wine wine64 xvfb xclip unzip nsis librsvg2-bin icoutils)
debian_root_packages=(debootstrap debian-archive-keyring util-linux)
# The arm64 libraries are Multi-Arch: same, so they come at the version of
# their amd64 twins: apt may bring an amd64 library up to a newer point
# release with its twin, and is never let remove a package for them
# (--no-remove below).
arm64_libraries=(libx11-dev libwayland-dev libxkbcommon-dev freeglut3-dev libglew-dev libopenal-dev)
package_arm64_packages=(cmake make pkg-config wayland-protocols dpkg-dev crossbuild-essential-arm64
  "${arm64_libraries[@]/%/:arm64}")
test_arm64_packages=("${package_arm64_packages[@]}" qemu-user-static libgl1-mesa-dri:arm64 "${debian_root_packages[@]}")

case "${1:-test}" in
  build) wanted=("${build_packages[@]}") ;;
  run) wanted=("${build_packages[@]}" "${run_packages[@]}") ;;
  test) wanted=("${build_packages[@]}" "${test_packages[@]}" "${package_packages[@]}") ;;
  package) wanted=("${build_packages[@]}" "${package_packages[@]}") ;;
  package-arm64) wanted=("${package_arm64_packages[@]}") ;;
  test-arm64) wanted=("${test_arm64_packages[@]}") ;;
  windows) wanted=("${windows_packages[@]}") ;;
  current-desktops) wanted=("${debian_root_packages[@]}") ;;
  fresh-clone) wanted=("${debian_root_packages[@]}" git) ;;
  *) echo "usage: $0 [build|run|test|package|package-arm64|test-arm64|windows|current-desktops|fresh-clone]" >&2; exit 2 ;;
esac

# Elsewhere the user installs the packages (docs/developing.md names
# them for Fedora and Arch), and the build's own checks name what is missing.
if ! command -v dpkg-query >/dev/null || ! command -v apt-get >/dev/null; then
  echo "install-deps.sh: no dpkg or apt here; it installs packages only on Debian and its derivatives, so the build goes on with what is installed."
  exit 0
fi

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
# Packages of another architecture (name:arm64) need it added to dpkg's first.
install_options=()
architectures=" "
for package in "${missing[@]}"; do
  [[ $package == *:* ]] || continue
  architecture=${package##*:}
  install_options=(--no-remove)
  [[ $architectures != *" $architecture "* ]] || continue
  architectures+="$architecture "
  [ "$architecture" = "$(dpkg --print-architecture)" ] ||
    dpkg --print-foreign-architectures | grep -qxF -e "$architecture" ||
    { echo "Adding the $architecture architecture to dpkg"; dpkg --add-architecture "$architecture"; }
done
apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends "${install_options[@]}" "${missing[@]}" >/dev/null
