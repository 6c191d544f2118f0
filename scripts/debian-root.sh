# shellcheck shell=bash
# What the scripts that work in a Debian root made with debootstrap share
# (test-current-desktops.sh, test-fresh-clone.sh, test-arm64-root.sh);
# sourced. The caller sets $root, the root's folder. Gives the Debian mirror
# to make it from, the system folders mounted in it, always undone on exit,
# commands run inside it, and a check's log and verdict lines.

# The mirror apt knows from its last update; the update comes first where
# apt has none yet. Sets $mirror: MIRROR, or else that one.
debian_mirror() { apt-get indextargets --format '$(SITE)' 'Origin: Debian' 'Label: Debian' 2>/dev/null | head -n 1; }
choose_debian_mirror() {
  mirror=${MIRROR:-$(debian_mirror)}
  [ -n "$mirror" ] || { apt-get -qq update && mirror=$(debian_mirror); }
  [ -n "$mirror" ] || { echo "no Debian mirror in this machine's apt sources: name one with MIRROR=" >&2; exit 2; }
}

# --- Mounts, always undone -----------------------------------------------------

mount_in() {
  local target=$root$1
  shift
  mkdir -p "$target"
  mount "$@" "$target"
}

# What a program run inside the root expects of a running system.
mount_system_folders() {
  mount_in /proc -t proc proc
  mount_in /sys --bind /sys
  mount_in /dev --bind /dev
  mount_in /dev/pts --bind /dev/pts
  mount_in /dev/shm -t tmpfs -o mode=1777 shm
  mount_in /run -t tmpfs -o mode=755 run
  mount_in /tmp -t tmpfs -o mode=1777 tmp
}

# Unmounts whatever is mounted on or below the root, deepest first: what this
# run mounted, and what a run that was killed outright left behind.
unmount_all() {
  local target
  while read -r target; do
    umount "$target" 2>/dev/null || umount --lazy "$target"
  done < <(findmnt -rn -o TARGET | awk -v root="$root" '$0 == root || index($0, root "/") == 1' | sort -r)
}

# Processes still running inside the root hold its mounts: they are ours (the
# tests start them there), and they end first.
stop_processes_in_root() {
  local pid signal
  for signal in TERM KILL; do
    for pid in /proc/[0-9]*; do
      [ "$(readlink "$pid/root" 2>/dev/null)" = "$root" ] || continue
      kill -"$signal" "${pid#/proc/}" 2>/dev/null || true
    done
    [ $signal = KILL ] || sleep 1
  done
}

finish() {
  local status=$?
  trap - EXIT INT TERM HUP
  if [ -d "$root" ]; then
    stop_processes_in_root
    unmount_all
  fi
  exit $status
}

# On every way out, a signal included, the root's processes end and its
# mounts go.
unmount_on_exit() {
  trap finish EXIT
  trap 'exit 130' INT
  trap 'exit 143' TERM
  trap 'exit 129' HUP
}

# --- A pristine root kept in a cache, and a fresh overlay on it -----------------
# (test-fresh-clone.sh, test-arm64-root.sh.) The caller sets $cache, the
# cache's folder, $pristine ($cache/pristine), $root ($cache/root), $suite,
# and $mirror (choose_debian_mirror).

# One check at a time in the cache. Nothing run inside the root inherits the
# lock (9>&-): a process left behind there would hold it for good. What a
# check killed outright left running and mounted goes first.
lock_cache() {
  mkdir -p "$cache"
  exec 9>"$cache/lock"
  flock -n 9 || { echo "waiting for the check already running in $cache"; flock 9; }
  unmount_on_exit
  if [ -d "$root" ]; then
    stop_processes_in_root
    unmount_all
  fi
}

# make_pristine_root MADE_FOR WHAT DEBOOTSTRAP_ARGUMENT...: makes the pristine
# root with debootstrap (its suite, folder and mirror follow the arguments)
# unless it was made for MADE_FOR already; it is remade when what it should
# hold changes. WHAT says what it is.
make_pristine_root() {
  local made_for=$1 what=$2 start
  shift 2
  [ "$(cat "$cache/pristine.made" 2>/dev/null)" != "$made_for" ] || return 0
  echo "== making $what in $pristine (debootstrap $*)"
  rm -f "$cache/pristine.made"
  rm -rf --one-file-system "$pristine"
  start=$(date +%s)
  debootstrap "$@" "$suite" "$pristine" "$mirror" >"$cache/debootstrap.log" 2>&1 ||
    { tail -n 20 "$cache/debootstrap.log"; echo "debootstrap failed; its log: $cache/debootstrap.log"; exit 2; }
  rm -rf "$pristine"/var/cache/apt/archives/*.deb
  echo "$made_for" >"$cache/pristine.made"
  echo "   made in $(($(date +%s) - start)) s"
}

# This check's root: the pristine one under a fresh overlay, whose changes
# the previous check left are thrown away first; only the packages apt
# downloads are kept (in $cache/archives), which saves their download.
mount_fresh_overlay() {
  rm -rf --one-file-system "$cache/changes" "$cache/overlay-work"
  mkdir -p "$cache/changes" "$cache/overlay-work" "$cache/archives" "$root"
  mount -t overlay overlay -o "lowerdir=$pristine,upperdir=$cache/changes,workdir=$cache/overlay-work" "$root"
  mount_system_folders
  mount_in /var/cache/apt/archives --bind "$cache/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf" 2>/dev/null || true
}

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}

# A check's log, in the cache, and its verdicts, a line each: a failure is
# counted in failed, which is the check's exit status.
start_check_log() {
  log=$cache/check.log
  : >"$log"
  failed=0
}
fail() {
  echo "FAILED $1"
  failed=1
}
pass() { echo "ok     $1"; }
