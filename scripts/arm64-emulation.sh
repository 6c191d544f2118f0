# shellcheck shell=bash
# How arm64 programs run on this amd64 machine: through qemu-user
# (qemu-aarch64-static), which the kernel hands them to once binfmt_misc
# knows it, so that they run by their own names, under chroot too. Debian's
# qemu-user-static ships that registration, and systemd makes it at boot;
# where no systemd did (a container, a VM without it), it is made here,
# with the package's own line, and stays until the machine restarts. A
# registration that is there and turned off is left so. Sourced by
# scripts/test-arm64.sh and scripts/test-arm64-root.sh.

# arm64_binfmt: succeeds once arm64 programs run through binfmt_misc; else
# sets binfmt_unavailable to why not.
arm64_binfmt() {
  local registry=/proc/sys/fs/binfmt_misc line=/usr/lib/binfmt.d/qemu-aarch64.conf
  binfmt_unavailable=
  registered() { [ "$(head -n 1 "$registry/qemu-aarch64" 2>/dev/null)" = "$1" ]; }
  registered enabled && return 0
  if registered disabled; then
    binfmt_unavailable="the machine's binfmt_misc registration of qemu-aarch64 is turned off"
    return 1
  fi
  [ -f "$line" ] || { binfmt_unavailable="$line is missing (qemu-user-static is not installed)"; return 1; }
  if [ ! -e "$registry/register" ] && ! mount -t binfmt_misc binfmt_misc "$registry" 2>/dev/null; then
    binfmt_unavailable="binfmt_misc cannot be mounted here"
    return 1
  fi
  # (Another run may register it at the same moment: then it is there.)
  cat "$line" >"$registry/register" 2>/dev/null || true
  registered enabled || { binfmt_unavailable="binfmt_misc refused the registration of $line"; return 1; }
}
