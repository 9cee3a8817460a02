# Sourced by the guest scripts: where the guests are kept and what makes each what it is.
# shellcheck shell=bash

TARVOLIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# One folder for every guest of this tree; TARVOLIN_GUEST_DIR moves it.
TARVOLIN_GUEST_DIR=${TARVOLIN_GUEST_DIR:-$TARVOLIN_ROOT/build/guest}
# Which guest: i386 runs the 32-bit product under 32-bit Wine, arm64 the ARM64 one under
# Wine arm64; wine10 is no machine but a root of Debian's next release, whose Wine 10 runs
# both x86 builds on this machine, entered with chroot (enter-root.sh).
TARVOLIN_GUEST_ARCH=${TARVOLIN_GUEST_ARCH:-i386}

# tarvolin_guest_arch: sets the guest_* facts of TARVOLIN_GUEST_ARCH; fails, saying which
# there are, for any other.
#   guest_debian       Debian architectures of the root (mmdebstrap --architectures)
#   guest_suite        the Debian release of the root
#   guest_boot         1: booted with its own kernel from an image; 0: the root stays a folder
#   guest_packages     its package list, a file of scripts/guest/
#   guest_prefix       how its folders' names begin (the i386 guest's have none)
#   guest_wine         files the root must have: its Wine's loader and server
#   guest_wine_arch    TARVOLIN_WINE_ARCH for scripts/wine/ in the guest
#   guest_seed         1: the image holds a finished Wine prefix (a wineboot costs minutes)
#   guest_foreign      a binfmt_misc entry mmdebstrap needs to run the root's programs here
#   guest_qemu         the system emulator and its machine options (a booted guest)
#   guest_console      the kernel's console device (a booted guest)
# shellcheck disable=SC2034  # the facts are for the scripts that source this
tarvolin_guest_arch() {
  case $TARVOLIN_GUEST_ARCH in
    i386)
      guest_debian=amd64,i386 guest_packages=packages.txt guest_prefix=
      guest_suite=bookworm guest_boot=1
      guest_wine="/usr/lib/wine/wine /usr/lib/wine/wineserver32" guest_wine_arch=win32
      guest_seed=0 guest_foreign=
      # qemu64, not max: QEMU 7.2's emulation of a 32-bit iret faults with SMAP on, which
      # ends every 32-bit Wine process; max without SMAP works but is about three times slower.
      guest_qemu=(qemu-system-x86_64 -cpu qemu64) guest_console=ttyS0
      ;;
    arm64)
      guest_debian=arm64 guest_packages=packages-arm64.txt guest_prefix=arm64-
      guest_suite=bookworm guest_boot=1
      guest_wine="/usr/lib/wine/wine64 /usr/lib/wine/wineserver64" guest_wine_arch=win64
      guest_seed=1 guest_foreign=qemu-aarch64
      # pauth-impdef: QEMU's own pointer-authentication hash, far cheaper to emulate than
      # the architected one.
      # shellcheck disable=SC2054  # the commas are the option's own
      guest_qemu=(qemu-system-aarch64 -M virt -cpu max,pauth-impdef=on) guest_console=ttyAMA0
      ;;
    wine10)
      guest_debian=amd64,i386 guest_packages=packages-wine10.txt guest_prefix=wine10-
      guest_suite=trixie guest_boot=0
      guest_wine="/usr/lib/wine/wine64 /usr/lib/wine/wineserver64 /usr/lib/wine/wine /usr/lib/wine/wineserver32"
      guest_wine_arch='' guest_seed=0 guest_foreign='' guest_qemu=() guest_console=''
      ;;
    *)
      echo "no guest for the architecture '$TARVOLIN_GUEST_ARCH': i386, arm64 or wine10" >&2
      return 2
      ;;
  esac
}

# The guest is made from its package list, the script that builds it and its facts above
# (the emulator too: the arm64 guest's prefix is made by booting it): a change to any makes
# another one.
tarvolin_guest_key() {
  tarvolin_guest_arch || return
  {
    cat "$TARVOLIN_ROOT/scripts/guest/$guest_packages" "$TARVOLIN_ROOT/scripts/guest/build-guest.sh"
    printf '%s\n' "$guest_debian" "$guest_suite" "$guest_boot" "$guest_wine" "$guest_seed" \
      "${guest_qemu[*]}" "$guest_console"
  } | sha256sum | cut -c1-16
}

tarvolin_guest_path() {
  local key
  tarvolin_guest_arch && key=$(tarvolin_guest_key) || return
  printf '%s/%s%s' "$TARVOLIN_GUEST_DIR" "$guest_prefix" "$key"
}

tarvolin_now() { date +%s.%N; }
# Seconds since a tarvolin_now, one decimal.
tarvolin_since() { awk -v a="$1" -v b="$(tarvolin_now)" 'BEGIN { printf "%.1f", b - a }'; }
