#!/usr/bin/env bash
# Builds the guest that runs the 32-bit product under 32-bit Wine: a Debian root (amd64 with
# i386 multiarch) from the packages in packages.txt, its kernel, a small initramfs and an
# ext4 image of the root. Everything comes through mmdebstrap from the Debian mirror that
# the machine's apt sources name (mirror.sh; TARVOLIN_GUEST_MIRROR overrides it).
#
#   build-guest.sh        prints the guest's folder: vmlinuz, initrd.img, root.img
#
# Exits 2 without building when no mirror is known (TARVOLIN_APT_DIR, default /etc/apt, is
# where it looks), before it fetches or removes anything.
#
# The guest is kept in build/guest/<key> (TARVOLIN_GUEST_DIR moves it), the key being a hash
# of packages.txt and this script; it is reused while neither changes. It is built in
# <key>.partial and renamed only when complete, so a half-built guest is never used: an
# interrupted build is thrown away and done again. Needs root (mmdebstrap --mode=root).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"
# shellcheck source=scripts/guest/mirror.sh
source "$here/mirror.sh"

guest=$(tarvolin_guest_path)
mkdir -p "$TARVOLIN_GUEST_DIR"
# Two runs of the same tree (the tests and the demo) build it once.
exec 9>"$TARVOLIN_GUEST_DIR/.lock"
flock 9

if [ -f "$guest/ready" ]; then
  echo "$guest"
  exit 0
fi

mirror=$(tarvolin_guest_mirror "${TARVOLIN_APT_DIR:-/etc/apt}") || exit 2
started=$(tarvolin_now)
# Half-built guests and guests of older inputs.
for old in "$TARVOLIN_GUEST_DIR"/*; do
  [ -e "$old" ] || continue
  rm -rf "$old"
done
work=$guest.partial
mkdir -p "$work"

suite=bookworm

packages=$(grep -vE '^\s*(#|$)' "$here/packages.txt" | paste -sd, -)
# Its address stays out of the output, the log's tail included.
echo "Building the guest in $work from the machine's Debian mirror ($suite): $packages" >&2

# Only the modules that find the root disk: the full initramfs is ten times the size. Written
# before the kernel's package makes the initramfs, so it is made once.
# shellcheck disable=SC2016  # the hooks' $1 is mmdebstrap's, the root folder
essential_hook='mkdir -p "$1/etc/initramfs-tools/conf.d" "$1/usr/share/initramfs-tools/modules.d" &&
printf "MODULES=list\nRESUME=none\nCOMPRESS=gzip\n" >"$1/etc/initramfs-tools/conf.d/tarvolin" &&
printf "virtio_pci\nvirtio_blk\next4\n" >"$1/usr/share/initramfs-tools/modules.d/tarvolin"'

# The guest's init: the system's few mounts, the 9p share, then the run's own script from the
# share; it always powers the machine off, so a run ends when its script does.
# shellcheck disable=SC2016
customize_hook='cat >"$1/sbin/tarvolin-init" <<"INIT"
#!/bin/sh
export PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root
mount -t proc proc /proc
mount -t sysfs sys /sys
mount -t devtmpfs dev /dev 2>/dev/null
mount -t tmpfs tmp /tmp
mkdir -p /dev/pts /dev/shm && mount -t devpts pts /dev/pts && mount -t tmpfs shm /dev/shm
modprobe 9pnet_virtio; modprobe 9p
mkdir -p /share
if mount -t 9p -o trans=virtio,version=9p2000.L,msize=262144 share /share; then
  date +%s.%N >/share/booted
  sh /share/run.sh >/share/guest.log 2>&1
  echo $? >/share/guest-status
else
  echo "tarvolin-init: no share" >/dev/console
fi
sync
echo 1 >/proc/sys/kernel/sysrq
echo o >/proc/sysrq-trigger
sleep 60
INIT
chmod 755 "$1/sbin/tarvolin-init"'

mmdebstrap --mode=root --variant=minbase --architectures=amd64,i386 \
  --include="$packages" \
  --essential-hook="$essential_hook" \
  --customize-hook="$customize_hook" \
  --aptopt='Apt::Install-Recommends "false"' \
  --dpkgopt='path-exclude=/usr/share/doc/*' \
  --dpkgopt='path-exclude=/usr/share/man/*' \
  --dpkgopt='path-exclude=/usr/share/locale/*' \
  "$suite" "$work/root" "$mirror" >"$work/mmdebstrap.log" 2>&1 ||
  {
    hidden="<the machine's Debian mirror>"
    tail -n 40 "$work/mmdebstrap.log" | while IFS= read -r line; do
      printf '%s\n' "${line//"$mirror"/$hidden}"
    done >&2
    echo "mmdebstrap failed" >&2
    exit 1
  }
root_done=$(tarvolin_since "$started")

cp "$work"/root/boot/vmlinuz-* "$work/vmlinuz"
cp "$work"/root/boot/initrd.img-* "$work/initrd.img"
if [ ! -x "$work/root/usr/lib/wine/wine" ] || [ ! -x "$work/root/usr/lib/wine/wineserver32" ]; then
  echo "the guest has no 32-bit Wine (/usr/lib/wine/wine, wineserver32)" >&2
  exit 1
fi
dpkg-query --admindir="$work/root/var/lib/dpkg" -W >"$work/packages.lst"

# The image is sparse: free room costs nothing until the guest writes (and it writes to a
# snapshot, the image stays as built).
image_started=$(tarvolin_now)
used_mb=$(du -sm "$work/root" | cut -f1)
mke2fs -q -t ext4 -L tarvolin-root -d "$work/root" "$work/root.img" "$((used_mb + 2048))M"
rm -rf "$work/root"

{
  echo "root: ${root_done} s"
  echo "image: $(tarvolin_since "$image_started") s"
} >"$work/timings"
touch "$work/ready"
mv "$work" "$guest"
echo "Guest built in $(tarvolin_since "$started") s ($(paste -sd' ' "$guest/timings"))" >&2
echo "$guest"
