# Sourced by build-guest.sh: a root of another architecture than this machine's (the arm64
# guest here) is made by running its own programs, which the kernel hands to
# qemu-user-static through binfmt_misc.
# shellcheck shell=bash
#
#   tarvolin_binfmt_ready ENTRY      e.g. qemu-aarch64
#
# Status 0 when the binfmt_misc entry ENTRY is enabled; makes it so where it can (mounts
# binfmt_misc, as a container may need, then update-binfmts --enable ENTRY). Where it can't,
# says what is missing and how to get it, on standard error, and fails. TARVOLIN_BINFMT_DIR
# (default /proc/sys/fs/binfmt_misc) is where the kernel's entries are, TARVOLIN_BINFMT_FORMATS
# (default /usr/share/binfmts) where binfmt-support's formats are.
tarvolin_binfmt_ready() {
  local entry=$1 dir=${TARVOLIN_BINFMT_DIR:-/proc/sys/fs/binfmt_misc}
  local formats=${TARVOLIN_BINFMT_FORMATS:-/usr/share/binfmts}
  tarvolin_binfmt_enabled() { [ "$(head -n 1 "$dir/$entry" 2>/dev/null)" = enabled ]; }
  tarvolin_binfmt_enabled && return 0

  if [ ! -f "$dir/status" ] && ! mount -t binfmt_misc binfmt_misc "$dir" 2>/dev/null; then
    cat >&2 <<MESSAGE
binfmt_misc is not mounted on $dir and mounting it failed: the arm64 guest's root is made
by running its programs through qemu-user-static, which needs it. As root, on the machine
(a container needs the host's permission, or the host to do it):
  mount -t binfmt_misc binfmt_misc $dir
MESSAGE
    return 1
  fi
  if ! command -v update-binfmts >/dev/null || [ ! -f "$formats/$entry" ]; then
    echo "No binfmt entry $entry to enable: the packages qemu-user-static and binfmt-support" \
      "provide it (scripts/install-deps.sh installs them)" >&2
    return 1
  fi
  update-binfmts --enable "$entry" >/dev/null 2>&1 || true
  tarvolin_binfmt_enabled && return 0
  echo "update-binfmts --enable $entry did not enable $dir/$entry (as root?)" >&2
  return 1
}
