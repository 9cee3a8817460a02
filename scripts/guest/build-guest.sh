#!/usr/bin/env bash
# Builds a guest that runs a build's Windows programs under Wine: a Debian root from the
# packages of the guest's list, its kernel, a small initramfs and an ext4 image of the root.
# TARVOLIN_GUEST_ARCH picks the guest (common.sh): i386, the default, an amd64 root with i386
# multiarch and 32-bit Wine (packages.txt); arm64, an arm64 root with Wine arm64
# (packages-arm64.txt), whose image also holds a finished Wine prefix, made by booting it
# once; wine10, a root of Debian's next release with its 64-bit and 32-bit Wine 10
# (packages-wine10.txt), which is never booted: it stays a folder, entered with chroot
# (enter-root.sh). Everything comes through mmdebstrap from the Debian mirror that the
# machine's apt sources name (mirror.sh; TARVOLIN_GUEST_MIRROR overrides it).
#
#   build-guest.sh        prints the guest's folder: vmlinuz, initrd.img, root.img (a booted
#                         guest) or root/ (wine10)
#
# Exits 2 without building when no mirror is known (TARVOLIN_APT_DIR, default /etc/apt, is
# where it looks), before it fetches or removes anything; exits 1 when this machine can't
# run the root's programs (binfmt.sh says what is missing).
#
# The guest is kept in build/guest/<prefix><key> (TARVOLIN_GUEST_DIR moves it), the key being
# a hash of its package list, this script and its facts in common.sh; it is reused while none
# changes. It is built in <prefix><key>.partial and renamed only when complete, so a
# half-built guest is never used: an interrupted build is thrown away and done again. Each
# guest has a lock of its own, and a build removes only guests of its own architecture, those
# no run has booted for a day (the folder may be shared by clones of other inputs). Needs
# root (mmdebstrap --mode=root).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"
# shellcheck source=scripts/guest/mirror.sh
source "$here/mirror.sh"
# shellcheck source=scripts/guest/binfmt.sh
source "$here/binfmt.sh"

tarvolin_guest_arch || exit 2
guest=$(tarvolin_guest_path)
mkdir -p "$TARVOLIN_GUEST_DIR"
# Two runs of the same tree (the tests and the demo) build it once.
exec 9>"$TARVOLIN_GUEST_DIR/.${guest_prefix}lock"
flock 9

if [ -f "$guest/ready" ]; then
  echo "$guest"
  exit 0
fi

mirror=$(tarvolin_guest_mirror "${TARVOLIN_APT_DIR:-/etc/apt}") || exit 2
[ -z "$guest_foreign" ] || tarvolin_binfmt_ready "$guest_foreign" || exit 1
started=$(tarvolin_now)
# This architecture's half-built guests, and its guests of other inputs that no run has
# booted for a day (boot.sh marks each boot).
for old in "$TARVOLIN_GUEST_DIR/$guest_prefix"*; do
  [[ ${old##*/} =~ ^${guest_prefix}[0-9a-f]{16}(\.partial)?$ ]] || continue
  if [[ $old != *.partial ]] && [ -n "$(find "$old/ready" -mmin -1440 2>/dev/null)" ]; then
    continue
  fi
  rm -rf "$old"
done
work=$guest.partial
mkdir -p "$work"

suite=$guest_suite

packages=$(grep -vE '^\s*(#|$)' "$here/$guest_packages" | paste -sd, -)
# Its address stays out of the output, the log's tail included.
echo "Building the $TARVOLIN_GUEST_ARCH guest in $work from the machine's Debian mirror ($suite):" \
  "$packages" >&2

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

# A root that is not booted needs neither.
hooks=()
[ "$guest_boot" = 0 ] || hooks=(--essential-hook="$essential_hook" --customize-hook="$customize_hook")
mmdebstrap --mode=root --variant=minbase --architectures="$guest_debian" \
  --include="$packages" "${hooks[@]}" \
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

for file in $guest_wine; do
  [ -x "$work/root$file" ] || { echo "the guest's root has no $file: it has no Wine to run" >&2; exit 1; }
done
dpkg-query --admindir="$work/root/var/lib/dpkg" -W >"$work/packages.lst"
if [ "$guest_boot" = 0 ]; then
  echo "root: ${root_done} s" >"$work/timings"
  touch "$work/ready"
  mv "$work" "$guest"
  echo "Root built in $(tarvolin_since "$started") s" >&2
  echo "$guest"
  exit 0
fi
cp "$work"/root/boot/vmlinuz-* "$work/vmlinuz"
cp "$work"/root/boot/initrd.img-* "$work/initrd.img"

# The image is sparse: free room costs nothing until the guest writes (and it writes to a
# snapshot, the image stays as built).
image_started=$(tarvolin_now)
used_mb=$(du -sm "$work/root" | cut -f1)
mke2fs -q -t ext4 -L tarvolin-root -d "$work/root" "$work/root.img" "$((used_mb + 2048))M"
rm -rf "$work/root"
image_done=$(tarvolin_since "$image_started")

# The Wine prefix that every run's test prefixes copy, made by booting the guest once with
# its root written to: scripts/wine/env.sh's settings, kept here so that the key covers them.
seed_done=
if [ "$guest_seed" = 1 ]; then
  seed_started=$(tarvolin_now)
  seed_script=$work/seed.sh
  read -r loader server <<<"$guest_wine"
  cat >"$seed_script" <<SEED
export WINEPREFIX=/var/lib/tarvolin/wine-seed WINEARCH=$guest_wine_arch
loader=$loader server=$server
SEED
  cat >>"$seed_script" <<'SEED'
export WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d" LC_ALL=C.UTF-8
mkdir -p "$(dirname "$WINEPREFIX")"
"$loader" wineboot -i >/dev/null 2>&1 && "$server" -w && [ -f "$WINEPREFIX/system.reg" ] &&
  touch "$WINEPREFIX/.tarvolin-ready"
SEED
  # Its run's files (console, log) stay in the tree, as a lane's do.
  seed_run=$TARVOLIN_ROOT/build/guest-run/$TARVOLIN_GUEST_ARCH-prefix
  "$here/boot.sh" --guest "$work" --write-root "$seed_run" "$seed_script" >&2 || {
    echo "making the guest's Wine prefix failed; the boot's files: $seed_run" >&2
    exit 1
  }
  seed_done=$(tarvolin_since "$seed_started")
  rm -f "$seed_script"
fi

{
  echo "root: ${root_done} s"
  echo "image: ${image_done} s"
  [ -z "$seed_done" ] || echo "prefix: ${seed_done} s"
} >"$work/timings"
touch "$work/ready"
mv "$work" "$guest"
echo "Guest built in $(tarvolin_since "$started") s ($(paste -sd' ' "$guest/timings"))" >&2
echo "$guest"
