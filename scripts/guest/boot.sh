#!/usr/bin/env bash
# Boots the guest once and runs a script in it, with the project tree mounted at the same path
# as here.
#
#   boot.sh [--guest DIR] [--write-root] RUN_DIR SCRIPT [BUILD_DIR]...
#
# Boots the guest of TARVOLIN_GUEST_ARCH (common.sh) as built for the current inputs, or the
# one in DIR (build-guest.sh, finishing it). Its root disk is a snapshot, thrown away after
# the boot, unless --write-root: then the guest's writes stay in the image.
#
# SCRIPT (sh) runs as root in the guest, in the project's root folder. The tree goes in as a
# second disk, made fresh for this boot from the sources and the given build folders (the
# guest's writes to it, Wine prefixes included, are thrown away with it). RUN_DIR/share is
# the guest's 9p share: the script's output lands in share/guest.log, its exit status in
# share/guest-status, and whatever else it writes there stays for the caller. The guest's
# console goes to RUN_DIR/console.log.
#
# The guest has TARVOLIN_GUEST_TIMEOUT seconds (default 1800); after that qemu is ended by its
# process ID, as it is on any way out of this script. Exit status: the script's own, or 1
# when the guest ended without reporting one (crashed, hung, or never booted).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"
tarvolin_guest_arch || exit 2
guest='' snapshot=on
while [ $# -gt 0 ]; do
  case $1 in
    --guest) guest=$(realpath -m "$2") && shift 2 ;;
    --write-root) snapshot=off && shift ;;
    *) break ;;
  esac
done
[ $# -ge 2 ] || { echo "usage: $0 [--guest DIR] [--write-root] RUN_DIR SCRIPT [BUILD_DIR]..." >&2; exit 2; }
run_dir=$(realpath -m "$1")
script=$2
shift 2
limit=${TARVOLIN_GUEST_TIMEOUT:-1800}

if [ -z "$guest" ]; then
  guest=$(tarvolin_guest_path)
  [ -f "$guest/ready" ] || { echo "no guest in $guest: run scripts/guest/build-guest.sh" >&2; exit 1; }
  # In use: a build of other inputs leaves it for a day (build-guest.sh).
  touch "$guest/ready"
fi
[ -f "$guest/root.img" ] || { echo "no guest image in $guest" >&2; exit 1; }

rm -rf "$run_dir"
share=$run_dir/share
mkdir -p "$share"
phases=$run_dir/phases
: >"$phases"
phase() { printf '%-8s %6s s\n' "$1" "$2" >>"$phases"; }

# The project disk: the sources and the named builds, hard links into a staging folder (no
# copying), then an ext4 image of it. The free room holds the guest's Wine prefixes; the
# image is sparse, so it costs only what is written.
image_started=$(tarvolin_now)
stage=$run_dir/tree
mkdir -p "$stage/build"
for entry in "$TARVOLIN_ROOT"/* "$TARVOLIN_ROOT"/.[!.]*; do
  [ -e "$entry" ] || continue
  case ${entry##*/} in
    build | .git) continue ;;
  esac
  cp -al "$entry" "$stage/"
done
for build in "$@"; do
  build=$(realpath -m "$build")
  case $build in
    "$TARVOLIN_ROOT"/build/*) ;;
    *) echo "the build folder $build is not under $TARVOLIN_ROOT/build" >&2; exit 2 ;;
  esac
  [ -d "$build" ] || { echo "no build in $build" >&2; exit 1; }
  mkdir -p "$stage/${build#"$TARVOLIN_ROOT"/}"
  cp -al "$build/." "$stage/${build#"$TARVOLIN_ROOT"/}/"
done
used_mb=$(du -sm "$stage" | cut -f1)
mke2fs -q -t ext4 -L tarvolin-tree -d "$stage" "$run_dir/tree.img" "$((used_mb + 6144))M" >/dev/null
rm -rf "$stage"

{
  cat <<'GUEST'
[ -n "${BASH_VERSION:-}" ] || exec bash "$0" "$@"
set -u
# Times of the run's steps, for the phases the host prints.
mark() { echo "$1 $(date +%s.%N)" >>/share/marks; }
GUEST
  printf 'project=%q\n' "$TARVOLIN_ROOT"
  cat <<'GUEST'
mkdir -p "$project" && mount -o noatime /dev/vdb "$project" || { echo "no project disk"; exit 90; }
cd "$project" || exit 90
mark started
GUEST
  cat "$script"
} >"$share/run.sh"
phase image "$(tarvolin_since "$image_started")"

qemu_pid=
# shellcheck disable=SC2317  # run by the trap
stop_guest() {
  if [ -n "$qemu_pid" ] && kill -0 "$qemu_pid" 2>/dev/null; then
    kill -TERM "$qemu_pid" 2>/dev/null || true
    for _ in 1 2 3 4 5 6 7 8 9 10; do
      kill -0 "$qemu_pid" 2>/dev/null || break
      sleep 1
    done
    kill -KILL "$qemu_pid" 2>/dev/null || true
    wait "$qemu_pid" 2>/dev/null || true
  fi
}
trap stop_guest EXIT
trap 'exit 130' INT TERM

# The emulator and its machine are the guest's (common.sh).
boot_started=$(tarvolin_now)
"${guest_qemu[@]}" -accel tcg,thread=multi -smp 2 -m 4096 \
  -kernel "$guest/vmlinuz" -initrd "$guest/initrd.img" \
  -append "root=/dev/vda rw init=/sbin/tarvolin-init console=$guest_console panic=-1 quiet" \
  -drive "file=$guest/root.img,format=raw,if=virtio,snapshot=$snapshot" \
  -drive "file=$run_dir/tree.img,format=raw,if=virtio" \
  -virtfs "local,path=$share,mount_tag=share,security_model=none,id=share" \
  -nic none -display none -monitor none -serial "file:$run_dir/console.log" -no-reboot \
  </dev/null >"$run_dir/qemu.log" 2>&1 &
qemu_pid=$!
echo "$qemu_pid" >"$run_dir/qemu.pid"

timed_out=0
while kill -0 "$qemu_pid" 2>/dev/null; do
  if [ "$(tarvolin_since "$boot_started" | cut -d. -f1)" -ge "$limit" ]; then
    timed_out=1
    echo "The guest ran past its $limit s: ending qemu (process $qemu_pid)" >&2
    stop_guest
    break
  fi
  sleep 1
done
wait "$qemu_pid" 2>/dev/null || true
qemu_pid=
finished=$(tarvolin_now)
# What the guest wrote to the tree (its prefixes) is of no further use.
rm -f "$run_dir/tree.img"

# The guest's own marks (its clock is set from the host's at boot, to the second).
between() { [ -n "$1" ] && [ -n "$2" ] && awk -v a="$1" -v b="$2" 'BEGIN { printf "%.1f", b - a }'; }
booted=$(cat "$share/booted" 2>/dev/null || true)
previous=$boot_started
if [ -n "$booted" ]; then
  phase boot "$(between "$boot_started" "$booted")"
  previous=$booted
fi
if [ -f "$share/marks" ]; then
  while read -r name at; do
    [ "$name" = started ] || phase "$name" "$(between "$previous" "$at")"
    previous=$at
  done <"$share/marks"
fi
phase "in guest" "$(between "$boot_started" "$finished")"

if [ "$timed_out" -eq 1 ]; then
  echo "The guest timed out; its console's last lines:" >&2
  tail -n 20 "$run_dir/console.log" >&2 || true
  exit 1
fi
if [ ! -f "$share/guest-status" ]; then
  echo "The guest ended without reporting a result; its console's last lines:" >&2
  tail -n 20 "$run_dir/console.log" >&2 || true
  tail -n 5 "$run_dir/qemu.log" >&2 || true
  exit 1
fi
exit "$(cat "$share/guest-status")"
