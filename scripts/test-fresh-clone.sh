#!/usr/bin/env bash
# The README's first command as a newcomer types it: a fresh git clone and
# `make run`, as root, in a minimal Debian 12 root that holds only
# build-essential, cmake, git and GoogleTest, as developers' and CI's machines
# do; then `make install PREFIX=...` there. `make install` in the untouched
# clone must first stop at the configure step, naming a missing package,
# having installed nothing. Prints how long make run took.
#
# Usage: test-fresh-clone.sh [COMMIT]   (default: HEAD of this checkout; only
# committed work is seen). Needs root and a Debian mirror (MIRROR, or this
# machine's apt's). Exit status: 0 when every check passed, 1 when one
# failed, 2 when it could not run.
set -euo pipefail

checkout=$(cd "$(dirname "$0")/.." && pwd)
cache=$(realpath -m "${BRANTIVO_FRESH_ROOT:-/var/cache/brantivo-fresh-clone}")
pristine=$cache/pristine
root=$cache/root
suite=bookworm
developer_packages=(build-essential cmake git libgtest-dev)
prefix=/opt/brantivo
demo_url='https://www.youtube.com/watch?v=dQw4w9WgXcQ'

if [ "$(id -u)" -ne 0 ]; then
  echo "$0 needs root: it makes a Debian root with debootstrap and runs make in it" >&2
  exit 2
fi
commit=$(git -C "$checkout" rev-parse --verify --quiet "${1:-HEAD}^{commit}") ||
  { echo "no such commit in $checkout: ${1:-HEAD}" >&2; exit 2; }
"$checkout/scripts/install-deps.sh" fresh-clone

# shellcheck source=debian-root.sh
. "$checkout/scripts/debian-root.sh"
choose_debian_mirror

lock_cache

# --- The pristine root, made once, and this check's overlay on it ---------------

make_pristine_root "$suite ${developer_packages[*]}" "a Debian 12 root with ${developer_packages[*]}" \
  --variant=minbase --include="$(IFS=,; echo "${developer_packages[*]}")"
mount_fresh_overlay

# The commit as a server would offer it: its history, nothing uncommitted.
git init -q --bare -b main "$root/srv/brantivo.git"
git -C "$checkout" push -q "$root/srv/brantivo.git" "$commit:refs/heads/main"

start_check_log
# run_logged TITLE COMMAND...: runs COMMAND inside the root, as root, in the
# clone; its output goes to the log.
run_logged() {
  echo "== $1" >>"$log"
  shift
  in_root ${JOBS:+JOBS=$JOBS} sh -c "cd /root/brantivo && $*" >>"$log" 2>&1 9>&-
}

# It passes when make run exits 0, its demonstration shows the watch URL on the
# clipboard and the high tone, and its configure names the test packages it
# lacks; when the tests' configure without those packages (BRANTIVO_TESTS=ON,
# as make test asks) fails and names one; and when the program and its files
# are installed and `brantivo --version` runs.
echo "== $(git -C "$checkout" log -1 --format='%h %s' "$commit" | cut -c1-100)"
in_root git clone -q /srv/brantivo.git /root/brantivo 9>&-

# make install installs the project's files only: without the build's packages
# it stops at the configure step, which names one, and installs no package.
installed_packages() { in_root dpkg-query -W -f='${Package}\n' 9>&- | sort; }
packages_before=$(installed_packages)
early_install_status=0
run_logged "make install without the build's packages" make install PREFIX=$prefix || early_install_status=$?
early_install_log=$(sed -n "/^== make install without the build's packages/,\$p" "$log")
missing_named=$(grep -m 1 -oE 'Could NOT find [A-Za-z0-9_]+|No package .[A-Za-z0-9_.+-]+. found' <<<"$early_install_log" || true)
if [ $early_install_status -ne 0 ] && [ -n "$missing_named" ] && grep -q "sudo make deps" <<<"$early_install_log"; then
  pass "make install without the build's packages stops at the configure step ($missing_named)"
else
  fail "make install without the build's packages stops at the configure step and names one (exit status $early_install_status)"
  tail -n 20 <<<"$early_install_log"
fi
if [ "$(installed_packages)" == "$packages_before" ]; then pass "make install installed no package"; else
  fail "make install installed packages: $(comm -13 <(echo "$packages_before") <(installed_packages) | xargs)"; fi
if [ ! -e "$root$prefix" ]; then pass "make install installed no file when it stopped"; else
  fail "make install left $prefix behind when it stopped"; fi

start=$(date +%s%N)
run_status=0
run_logged "make run" make run || run_status=$?
run_time=$((($(date +%s%N) - start) / 1000000))
printf '== make run took %.1f s (exit status %d)\n' "${run_time}e-3" "$run_status"
sed -n '/^No display here/,$p' "$log"
if [ $run_status -eq 0 ]; then pass "make run exits 0"; else fail "make run exits 0, not $run_status"; fi
if grep -qxF "  clipboard after:  $demo_url" "$log"; then pass "make run shows the URL on the clipboard"; else
  fail "make run shows the URL on the clipboard"; fi
if grep -q '^  heard: *1000 Hz' "$log"; then pass "make run shows the high tone"; else fail "make run shows the high tone"; fi
# GoogleTest is here, the tests' other packages are not: the configure leaves
# the tests out and says which are missing.
left_out=$(grep -m 1 -oE 'Tests left out \(BRANTIVO_TESTS=AUTO\), not installed: [^(]*[^( ]' "$log" || true)
if [ -n "$left_out" ]; then pass "make run's configure: $left_out"; else
  fail "make run's configure names the missing test packages"; fi
[ $run_status -eq 0 ] || { echo "make run's output:"; tail -n 40 "$log"; }

# The tests, asked for as make test asks, find their packages missing here:
# the configure stops and names one.
tests_status=0
run_logged "configure with the tests" cmake --preset dev -B /root/tests-build -DBRANTIVO_TESTS=ON || tests_status=$?
missing_named=$(sed -n '/^== configure with the tests/,$p' "$log" | grep -oE 'PlasmaWaylandProtocols|Python3' | sort -u | xargs)
if [ $tests_status -ne 0 ] && [ -n "$missing_named" ]; then
  pass "the tests' configure without their packages fails and names them ($missing_named)"
else
  fail "the tests' configure without their packages fails and names them (exit status $tests_status)"
fi

install_status=0
run_logged "make install" make install PREFIX=$prefix || install_status=$?
if [ $install_status -eq 0 ]; then pass "make install PREFIX=$prefix exits 0"; else
  fail "make install PREFIX=$prefix exits 0, not $install_status"
  sed -n '/^== make install/,$p' "$log" | tail -n 40
fi
for file in bin/brantivo bin/brantivo-key share/applications/brantivo.desktop share/kglobalaccel/brantivo.desktop \
  share/brantivo/key/default_key share/icons/hicolor/scalable/apps/brantivo.svg \
  share/metainfo/io.github.brantivo.brantivo.metainfo.xml share/man/man1/brantivo.1.gz share/man/man1/brantivo-key.1.gz \
  share/doc/brantivo/README.md share/doc/brantivo/copyright share/doc/brantivo/changelog.gz; do
  if [ -s "$root$prefix/$file" ]; then pass "installed $prefix/$file"; else fail "installed $prefix/$file"; fi
done
version_status=0
version_line=$(in_root "$prefix/bin/brantivo" --version 2>&1 9>&-) || version_status=$?
if [ $version_status -eq 0 ] && [[ $version_line == brantivo* ]]; then pass "brantivo --version: $version_line"; else
  fail "brantivo --version: exit status $version_status, $version_line"; fi

key_status=0
key_line=$(in_root "$prefix/bin/brantivo-key" --version 2>&1 9>&-) || key_status=$?
if [ $key_status -eq 0 ] && [[ $key_line == brantivo-key* ]]; then pass "brantivo-key --version: $key_line"; else
  fail "brantivo-key --version: exit status $key_status, $key_line"; fi

echo "(the whole output: $log; what the check changed in the root: $cache/changes)"
exit $failed
