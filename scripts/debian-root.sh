# shellcheck shell=bash
# What the scripts that work in a Debian root made with debootstrap share
# (test-current-desktops.sh, test-fresh-clone.sh); sourced. The caller sets
# $root, the root's folder. Gives the Debian mirror to make it from, the
# system folders mounted in it, always undone on exit, and commands run
# inside it.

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

in_root() {
  chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
    LANG=C.UTF-8 DEBIAN_FRONTEND=noninteractive "$@"
}
