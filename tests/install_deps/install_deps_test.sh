#!/usr/bin/env bash
# scripts/install-deps.sh, run with a PATH of its own: without dpkg-query or
# apt-get (Fedora, Arch, openSUSE; also a Fedora that has dpkg for building
# packages, but no apt) it says so in one line and lets the build go on; with
# both it still installs what is missing, or names it to a user who is not
# root; packages of another architecture (the arm64 cross build's) come with
# that architecture added to dpkg, and without letting apt remove anything.
# dpkg-query, apt-get, dpkg and id are stand-ins that record how they were
# called.
set -uo pipefail

# shellcheck source=../package/package_checks.sh
source "$(dirname "$0")/../package/package_checks.sh"
script=$root/scripts/install-deps.sh
# One line that says why nothing is installed; the rest of the build's output
# stays the build's.
one_line_notice() { [ "$(wc -l <<<"$1")" -eq 1 ] && grep -q 'installs packages only on Debian and its derivatives' <<<"$1"; }

# A PATH holding bash and grep, which the script itself needs, and the
# stand-ins named: dpkg-query (it knows the packages listed in $work/installed),
# apt-get, dpkg (an amd64 one that knows the other architectures listed in
# $work/foreign), and id with the user id in $work/uid.
make_path() { # make_path DIR TOOL...
  local dir=$1
  shift
  mkdir -p "$dir"
  ln -s "$(command -v bash)" "$dir/bash"
  ln -s "$(command -v grep)" "$dir/grep"
  for tool in "$@"; do
    case $tool in
      dpkg-query) printf '#!%s\n%s\n' "$(command -v bash)" \
        'grep -qxF -e "${!#}" '"$work"'/installed && printf "install ok installed"' >"$dir/$tool" ;;
      apt-get) printf '#!%s\necho "apt-get $*" >>%s\n' "$(command -v bash)" "$work/calls" >"$dir/$tool" ;;
      id) printf '#!%s\necho "$(<%s)"\n' "$(command -v bash)" "$work/uid" >"$dir/$tool" ;;
      dpkg) printf '#!%s\ncase $1 in\n%s\n%s\n*) echo "dpkg $*" >>%s ;;\nesac\n' "$(command -v bash)" \
        '--print-architecture) echo amd64 ;;' "--print-foreign-architectures) echo \"\$(<$work/foreign)\" ;;" "$work/calls" \
        >"$dir/$tool" ;;
    esac
    chmod +x "$dir/$tool"
  done
}
make_path "$work/no-dpkg"
make_path "$work/dpkg-only" dpkg-query
make_path "$work/debian" dpkg-query apt-get id
make_path "$work/debian-dpkg" dpkg-query apt-get id dpkg

run_step() { # run_step PATH_DIR SET: sets $status, $output (both streams), $calls
  rm -f "$work/calls"
  output=$(PATH=$1 "$script" "$2" 2>&1)
  status=$?
  calls=$(cat "$work/calls" 2>/dev/null)
}

: >"$work/installed"
for set in build run test package windows; do
  for system in no-dpkg dpkg-only; do
    run_step "$work/$system" "$set"
    expect "$system, $set: exit status" "$status" 0
    check "$system, $set: one line says why" one_line_notice "$output"
  done
done

# On Debian: the packages the set lacks, installed as root, named otherwise.
build_set="cmake make g++ pkg-config libx11-dev libwayland-dev wayland-protocols libxkbcommon-dev freeglut3-dev
  libglew-dev libopenal-dev"
printf '%s\n' cmake make g++ pkg-config libx11-dev libwayland-dev wayland-protocols libxkbcommon-dev >"$work/installed"
echo 1000 >"$work/uid"
run_step "$work/debian" build
expect "Debian, not root, packages missing: exit status" "$status" 1
expect "Debian, not root, packages missing: what to install" "$(head -1 <<<"$output")" \
  "Missing Debian packages: freeglut3-dev libglew-dev libopenal-dev"
expect "Debian, not root, packages missing: apt-get not run" "$calls" ""
echo 0 >"$work/uid"
run_step "$work/debian" run
expect "Debian, root, packages missing: exit status" "$status" 0
expect "Debian, root, packages missing: apt-get runs" "$calls" \
  "apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends freeglut3-dev libglew-dev libopenal-dev xvfb xclip x11-utils"
printf '%s\n' $build_set >"$work/installed"
run_step "$work/debian" build
expect "Debian, nothing missing: exit status" "$status" 0
expect "Debian, nothing missing: silent" "$output" ""
expect "Debian, nothing missing: apt-get not run" "$calls" ""

# The arm64 cross build's packages: arm64 is added to dpkg where it is not
# there yet, and apt may remove nothing for them (a Multi-Arch: same library
# comes at the version of its amd64 twin).
arm64_set="cmake make pkg-config wayland-protocols dpkg-dev crossbuild-essential-arm64"
printf '%s\n' $arm64_set libx11-dev:arm64 libwayland-dev:arm64 libxkbcommon-dev:arm64 freeglut3-dev:arm64 >"$work/installed"
install_arm64="apt-get -o DPkg::Lock::Timeout=600 update -qq
apt-get -o DPkg::Lock::Timeout=600 install -y -qq --no-install-recommends --no-remove libglew-dev:arm64 libopenal-dev:arm64"
: >"$work/foreign"
run_step "$work/debian-dpkg" package-arm64
expect "Debian, arm64 not known to dpkg: exit status" "$status" 0
expect "Debian, arm64 not known to dpkg: it is added first" "$calls" "dpkg --add-architecture arm64
$install_arm64"
echo arm64 >"$work/foreign"
run_step "$work/debian-dpkg" package-arm64
expect "Debian, arm64 known to dpkg: only apt-get runs" "$calls" "$install_arm64"

echo "$passed passed, $failed failed"
[ "$failed" -eq 0 ]
