#!/usr/bin/env bash
# Runs a command in a root that is not booted (the wine10 root of build-guest.sh), with this
# tree at its own path, so that a build's tests find every file where the build put it.
#
#   enter-root.sh [--over DIR:AT]... COMMAND [ARGUMENT]...
#
# TARVOLIN_GUEST_ARCH names the root (default wine10); it must be built. The command runs as
# root in the root, in the folder this script was started in, with the root's own programs
# and libraries only: nothing of this machine's packages. Everything is mounted in a mount
# namespace of the command's own (unshare), so nothing of it is seen outside, and it all goes
# when the command's last process (a wineserver included) ends: /proc, this machine's /dev,
# a fresh /tmp and /root (HOME), the tree, and for each --over the folder DIR in place of the
# folder AT of the tree (made if missing): a build's Wine prefixes, which this Wine keeps apart
# from the machine's own. Exit status: the command's.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"
TARVOLIN_GUEST_ARCH=${TARVOLIN_GUEST_ARCH:-wine10}
[ "$TARVOLIN_GUEST_ARCH" != i386 ] || TARVOLIN_GUEST_ARCH=wine10
tarvolin_guest_arch || exit 2
[ "$guest_boot" = 0 ] || { echo "the $TARVOLIN_GUEST_ARCH guest is booted, not entered (boot.sh)" >&2; exit 2; }

overs=()
while [ $# -gt 0 ]; do
  case $1 in
    --over) overs+=("$2") && shift 2 ;;
    *) break ;;
  esac
done
[ $# -ge 1 ] || { echo "usage: $0 [--over DIR:AT]... COMMAND [ARGUMENT]..." >&2; exit 2; }

guest=$(tarvolin_guest_path)
[ -f "$guest/ready" ] || { echo "no root in $guest: run scripts/guest/build-guest.sh" >&2; exit 1; }
# In use: a build of other inputs leaves it for a day (build-guest.sh).
touch "$guest/ready"
root=$guest/root

# The mounts are made by a script of their own in the namespace, which removes it.
mounts=$(mktemp)
{
  printf 'root=%q tree=%q cwd=%q\n' "$root" "$TARVOLIN_ROOT" "$PWD"
  printf 'overs=(%s)\n' "$([ ${#overs[@]} -eq 0 ] || printf '%q ' "${overs[@]}")"
  cat <<'MOUNTS'
set -euo pipefail
mount -t proc proc "$root/proc"
mount --rbind /dev "$root/dev"
mount -t tmpfs tmp "$root/tmp"
mount -t tmpfs home "$root/root"
mkdir -p "$root$tree"
mount --bind "$tree" "$root$tree"
for over in "${overs[@]}"; do
  dir=$(realpath -m "${over%%:*}") at=$(realpath -m "${over#*:}")
  case $at in
    "$tree"/*) ;;
    *) echo "--over: $at is not in the tree $tree" >&2; exit 2 ;;
  esac
  mkdir -p "$dir" "$at"
  mount --bind "$dir" "$root$at"
done
MOUNTS
} >"$mounts"

# The root's own search path, locale and home; the rest of the caller's environment is kept
# (the tests' settings travel in it).
# shellcheck disable=SC2016  # expanded by the namespace's shell
exec unshare --mount --propagation private -- bash -c \
  'source "$0" && rm -f "$0" &&
   exec chroot "$root" /usr/bin/env PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
     LC_ALL=C.UTF-8 /bin/sh -c "cd \"\$0\" && exec \"\$@\"" "$cwd" "$@"' \
  "$mounts" "$@"
