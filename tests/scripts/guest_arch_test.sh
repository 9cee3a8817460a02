#!/usr/bin/env bash
# Checks the guests' table (scripts/guest/common.sh) and what a build of one guest does to
# the others' (build-guest.sh), and how binfmt.sh makes this machine run the arm64 root's
# programs: each architecture's facts agree with each other (its package list's kernel, its
# emulator); the guests and the wine10 root have their own keys and folders, and a change to
# one's package list rebuilds that one only; a build removes only its own kind's half-built
# guests and guests unused for a day; the wine10 root, never booted, is kept as a folder with
# its Wine and no kernel or image; binfmt_misc is mounted and the entry enabled where they
# can be, and what is missing is said where not. mmdebstrap, mount and update-binfmts are
# stand-ins; nothing is fetched or mounted.
#
#   guest_arch_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"

# A copy of the guest scripts: the keys are made from the tree's own files, changed here.
tree=$work/tree
mkdir -p "$tree/scripts"
cp -r "$source_dir/scripts/guest" "$tree/scripts/"
# shellcheck disable=SC2030  # each guest's facts are read in a subshell of their own
facts() {
  # shellcheck disable=SC1091
  (TARVOLIN_GUEST_DIR=$work/guests TARVOLIN_GUEST_ARCH=$1 && source "$tree/scripts/guest/common.sh" &&
    tarvolin_guest_arch && printf '%s|%s|%s|%s|%s|%s\n' "$(tarvolin_guest_path)" "$guest_debian" \
      "$guest_packages" "${guest_qemu[0]:-}" "$guest_console" "$guest_foreign")
}

# Each architecture: the kernel package its list must name, its emulator, its console and
# the binfmt entry its root needs on this x86_64 machine ("-": none), its folder's name.
while read -r arch kernel qemu console foreign folder; do
  IFS='|' read -r path debian packages got_qemu got_console got_foreign <<<"$(facts "$arch")"
  list=$tree/scripts/guest/$packages
  [ -f "$list" ] || { fail "$arch: no package list $packages"; continue; }
  grep -qx "$kernel" "$list" || fail "$arch: $packages names no $kernel"
  grep -qx "linux-image-${debian%%,*}" "$list" ||
    fail "$arch: the kernel is not of the root's first architecture ($debian)"
  [ "$got_qemu" = "$qemu" ] || fail "$arch: emulated by $got_qemu, not $qemu"
  [ "$got_console" = "$console" ] || fail "$arch: console $got_console, not $console"
  [ "${got_foreign:--}" = "$foreign" ] || fail "$arch: binfmt entry '$got_foreign', not $foreign"
  [[ $path =~ ^$work/guests/$folder$ ]] || fail "$arch: kept in $path"
done <<'ARCHES'
i386 linux-image-amd64 qemu-system-x86_64 ttyS0 - [0-9a-f]{16}
arm64 linux-image-arm64 qemu-system-aarch64 ttyAMA0 qemu-aarch64 arm64-[0-9a-f]{16}
ARCHES

if out=$(facts ppc64 2>&1); then
  fail "an unknown architecture was taken: $out"
elif [[ $out != *"i386, arm64 or wine10"* ]]; then
  fail "an unknown architecture is refused without naming the guests: $out"
fi

# The wine10 root: Debian's next release, both x86 Wines, kept as a folder of its own kind.
IFS='|' read -r path debian packages got_qemu got_console _ <<<"$(facts wine10)"
[[ $path =~ ^$work/guests/wine10-[0-9a-f]{16}$ ]] || fail "wine10: kept in $path"
[ "$debian" = amd64,i386 ] || fail "wine10: architectures $debian, not amd64,i386"
for package in wine64 wine32:i386; do
  grep -qx "$package" "$tree/scripts/guest/$packages" || fail "wine10: $packages names no $package"
done
! grep -q '^linux-image' "$tree/scripts/guest/$packages" || fail "wine10: a root never booted has a kernel"
[ -z "$got_qemu$got_console" ] || fail "wine10: emulated by '$got_qemu' on '$got_console'"
# shellcheck disable=SC1091
suite_boot=$(TARVOLIN_GUEST_ARCH=wine10 && source "$tree/scripts/guest/common.sh" &&
  tarvolin_guest_arch && echo "$guest_suite $guest_boot")
[ "$suite_boot" = "trixie 0" ] || fail "wine10: release and boot '$suite_boot', not 'trixie 0'"

# A change to one guest's package list makes a new key for that guest only.
i386_before=$(facts i386) arm64_before=$(facts arm64) wine10_before=$(facts wine10)
[ "${i386_before%%|*}" != "${arm64_before%%|*}" ] || fail "both guests have one folder"
echo "# another package" >>"$tree/scripts/guest/packages-arm64.txt"
[ "$(facts arm64)" != "$arm64_before" ] || fail "a change to the arm64 list kept its key"
[ "$(facts i386)" = "$i386_before" ] || fail "a change to the arm64 list changed the i386 key"
[ "$(facts wine10)" = "$wine10_before" ] || fail "a change to the arm64 list changed the wine10 key"
echo "# another package" >>"$tree/scripts/guest/packages.txt"
[ "$(facts i386)" != "$i386_before" ] || fail "a change to the i386 list kept its key"
[ "$(facts wine10)" = "$wine10_before" ] || fail "a change to the i386 list changed the wine10 key"
echo "# another package" >>"$tree/scripts/guest/packages-wine10.txt"
[ "$(facts wine10)" != "$wine10_before" ] || fail "a change to the wine10 list kept its key"
i386_before=$(facts i386)
[ "$(facts i386)" = "$i386_before" ] || fail "a change to the wine10 list changed the i386 key"

# A build stops at the stand-in mmdebstrap; what it removed before is what it must remove.
mkdir -p "$work/stand-ins" "$work/binfmt"
printf '#!/bin/sh\necho "E: the stand-in fetches nothing"\nexit 1\n' >"$work/stand-ins/mmdebstrap"
chmod +x "$work/stand-ins/mmdebstrap"
printf 'enabled\ninterpreter /usr/libexec/qemu-binfmt/aarch64-binfmt-P\n' >"$work/binfmt/qemu-aarch64"
: >"$work/binfmt/status"
guests=$work/guests
old=aaaaaaaaaaaaaaaa recent=bbbbbbbbbbbbbbbb half=cccccccccccccccc
# Each architecture built, and the folders that stay after its build (the others go).
while read -r arch staying; do
  rm -rf "$guests" && mkdir -p "$guests"
  for name in "$old" "$recent" "arm64-$old" "arm64-$recent" "wine10-$old" "wine10-$recent" notes; do
    mkdir -p "$guests/$name" && : >"$guests/$name/ready"
  done
  mkdir -p "$guests/$half.partial" "$guests/arm64-$half.partial" "$guests/wine10-$half.partial"
  for name in "$old" "arm64-$old" "wine10-$old" notes; do
    touch -d '2 days ago' "$guests/$name/ready"
  done
  touch -d '2 hours ago' "$guests/$recent/ready" "$guests/arm64-$recent/ready" \
    "$guests/wine10-$recent/ready"
  (
    unset TARVOLIN_APT_DIR
    PATH=$work/stand-ins:$PATH TARVOLIN_GUEST_DIR=$guests TARVOLIN_GUEST_ARCH=$arch \
      TARVOLIN_GUEST_MIRROR=file:///srv/debian TARVOLIN_BINFMT_DIR=$work/binfmt \
      bash "$tree/scripts/guest/build-guest.sh"
  ) >"$work/build-$arch.out" 2>&1
  grep -qF "the stand-in fetches nothing" "$work/build-$arch.out" ||
    { fail "the $arch build did not reach mmdebstrap"; cat "$work/build-$arch.out"; }
  own=$(basename "$(facts "$arch" | cut -d'|' -f1)").partial
  got=$(find "$guests" -mindepth 1 -maxdepth 1 ! -name '.*' ! -name "$own" -printf '%f\n' |
    sort | paste -sd' ' -)
  # shellcheck disable=SC2086  # the folders are words
  expected=$(printf '%s\n' $staying | sort | paste -sd' ' -)
  [ "$got" = "$expected" ] || fail "after the $arch build: '$got', expected '$expected'"
done <<ARCHES
i386 $recent arm64-$old arm64-$recent arm64-$half.partial wine10-$old wine10-$recent wine10-$half.partial notes
arm64 $old $recent $half.partial arm64-$recent wine10-$old wine10-$recent wine10-$half.partial notes
wine10 $old $recent $half.partial arm64-$old arm64-$recent arm64-$half.partial wine10-$recent notes
ARCHES

# A wine10 build that mmdebstrap completes: a stand-in makes a root with its Wine. The root
# stays a folder, marked ready; no kernel, initramfs or image is made of it.
cat >"$work/stand-ins/mmdebstrap" <<'STANDIN'
#!/bin/bash
# The root is the argument before the mirror, the last one.
root=${*: -2:1}
mkdir -p "$root/usr/lib/wine" "$root/var/lib/dpkg" "$root/boot"
for file in wine64 wineserver64 wine wineserver32; do
  printf '#!/bin/sh\n' >"$root/usr/lib/wine/$file" && chmod +x "$root/usr/lib/wine/$file"
done
: >"$root/var/lib/dpkg/status"
echo "$*" >"$root/../mmdebstrap-arguments"
STANDIN
rm -rf "$guests" && mkdir -p "$guests"
if ! out=$(PATH=$work/stand-ins:$PATH TARVOLIN_GUEST_DIR=$guests TARVOLIN_GUEST_ARCH=wine10 \
  TARVOLIN_GUEST_MIRROR=file:///srv/debian bash "$tree/scripts/guest/build-guest.sh" 2>&1); then
  fail "the wine10 build with a root failed: $out"
else
  root_dir=$(facts wine10 | cut -d'|' -f1)
  [ "$(tail -n 1 <<<"$out")" = "$root_dir" ] || fail "the wine10 build printed '$(tail -n 1 <<<"$out")'"
  if [ ! -f "$root_dir/ready" ] || [ ! -x "$root_dir/root/usr/lib/wine/wine" ]; then
    fail "the wine10 root is not kept ready with its Wine in $root_dir/root"
  fi
  for made in vmlinuz initrd.img root.img; do
    [ ! -e "$root_dir/$made" ] || fail "the wine10 build made a $made"
  done
  grep -q -- ' trixie ' "$root_dir/mmdebstrap-arguments" || fail "the wine10 root is not of trixie"
  ! grep -q -- '--customize-hook' "$root_dir/mmdebstrap-arguments" ||
    fail "the wine10 root got the booted guest's init"
fi

# binfmt.sh, on a stand-in binfmt_misc folder: mount and update-binfmts are stand-ins that
# do what the case says (and log that they ran).
# shellcheck source=scripts/guest/binfmt.sh
source "$source_dir/scripts/guest/binfmt.sh"
# Each case: its name, whether binfmt_misc is mounted, what the stand-in mount and
# update-binfmts do, whether the entry's format is installed; the status and what the
# output must say ("-": nothing), and which stand-ins must have run.
while IFS='|' read -r name mounted mount_does update_does format status says ran; do
  dir=$work/binfmt-$name bin=$work/bin-$name
  mkdir -p "$dir" "$bin" "$work/formats-$name"
  [ "$mounted" = yes ] && : >"$dir/status"
  [ "$mounted" = enabled ] && : >"$dir/status" && echo enabled >"$dir/qemu-aarch64"
  [ "$format" = yes ] && : >"$work/formats-$name/qemu-aarch64"
  case $mount_does in
    mounts) body=": >\"$dir/status\"" ;;
    *) body="exit 32" ;;
  esac
  printf '#!/bin/sh\necho mount >>"%s/ran"\n%s\n' "$bin" "$body" >"$bin/mount"
  case $update_does in
    enables) body="echo enabled >\"$dir/qemu-aarch64\"" ;;
    *) body="exit 0" ;;
  esac
  printf '#!/bin/sh\necho update-binfmts >>"%s/ran"\n%s\n' "$bin" "$body" >"$bin/update-binfmts"
  chmod +x "$bin/mount" "$bin/update-binfmts"
  out=$(PATH=$bin:$PATH TARVOLIN_BINFMT_DIR=$dir TARVOLIN_BINFMT_FORMATS=$work/formats-$name \
    tarvolin_binfmt_ready qemu-aarch64 2>&1)
  got=$?
  [ "$got" -eq "$status" ] || fail "binfmt $name: status $got, not $status"
  if [ "$says" = - ]; then
    [ -z "$out" ] || fail "binfmt $name: said '$out'"
  else
    [[ $out == *"$says"* ]] || fail "binfmt $name: said '$out', not '$says'"
  fi
  got=$(paste -sd' ' "$bin/ran" 2>/dev/null)
  [ "$got" = "$ran" ] || fail "binfmt $name: ran '$got', not '$ran'"
done <<CASES
enabled|enabled|fails|nothing|yes|0|-|
not mounted|no|mounts|enables|yes|0|-|mount update-binfmts
mount refused|no|fails|enables|yes|1|mount -t binfmt_misc binfmt_misc $work/binfmt-mount refused|mount
no format|yes|fails|enables|no|1|qemu-user-static and binfmt-support|
not enabled by update|yes|fails|nothing|yes|1|update-binfmts --enable qemu-aarch64 did not|update-binfmts
CASES

passed_when_none_failed "each guest's facts, keys and folders are its own; binfmt is made ready or named"
