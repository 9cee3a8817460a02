#!/usr/bin/env bash
# The demo's table answered in an emulated guest:
#
#   demo-guest.sh i386     the 32-bit product: the win32 demo under 32-bit Wine in the i386
#                          guest, against the 32-bit ShareProps.exe (demo32.sh)
#   demo-guest.sh arm64    the ARM64 build: the winarm64 demo under Wine arm64 in the arm64
#                          guest, against the ARM64 ShareProps.exe
#
# Builds the preset's demo, boots the guest once and runs tarvolin-demo.exe there.
# scripts/demo.sh runs it for the 32-bit product where this machine can't run 32-bit Wine
# itself, or with TARVOLIN_WINE32_GUEST=1 (scripts/lib/ia32.sh), and for ARM64 with --arm64.
# Like the demo on this machine, each phase says what it does as it starts and how long it
# took (scripts/lib/phase.sh), the guest's steps as the guest reaches them; build and set-up
# output goes to build/demo32.log (build/demo-arm64.log). The first run also builds the guest
# (a few minutes); a later i386 run took ten minutes beside other builds on two cores, most of
# it the Wine prefix, all of Wine being emulated (the arm64 guest's image holds a finished
# prefix to copy).
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"
# shellcheck source=scripts/guest/follow.sh
source "$here/follow.sh"
# shellcheck source=scripts/lib/build.sh
source "$here/../lib/build.sh"
cd "$TARVOLIN_ROOT"
# Each guest: its preset, the names of the run's files, the product's words.
case ${1:-} in
  i386)
    preset=win32 name=demo32
    product="the 32-bit Tarvolin.DLL" where="i686 under 32-bit Wine" server="the 32-bit"
    ;;
  arm64)
    preset=winarm64 name=demo-arm64
    product="the ARM64 Tarvolin.DLL" where="ARM64 under Wine arm64" server="the ARM64"
    ;;
  *)
    echo "usage: $0 i386|arm64" >&2
    exit 2
    ;;
esac
export TARVOLIN_GUEST_ARCH=$1
tarvolin_guest_arch
build=$TARVOLIN_ROOT/build/$preset
log=$TARVOLIN_ROOT/build/$name.log
run_dir=$TARVOLIN_ROOT/build/guest-run/$name
mkdir -p build
: >"$log"
PHASE_LOG=$log PHASE_TAG=demo
# shellcheck source=scripts/lib/phase.sh
source scripts/lib/phase.sh
demo_start=$SECONDS

phase "installing missing packages" scripts/install-deps.sh || phase_fail "installing the packages failed"

# The guest builds while the demo does (at once when it is built already).
guest_start=$SECONDS
phase_note "making the guest ready in the background while $preset builds (the first time, a few minutes)"
scripts/guest/build-guest.sh >"$log.guest" 2>&1 &
guest_job=$!
boot_job=
script=$(mktemp)
# The guest's run is stopped on every way out (boot.sh ends qemu on its own way out); a guest
# being built is left to finish, for the next run.
# shellcheck disable=SC2317  # run by the trap
stop_boot() {
  if [ -n "$boot_job" ] && kill "$boot_job" 2>/dev/null; then
    wait "$boot_job" 2>/dev/null || true
  fi
  rm -f "$script"
}
trap stop_boot EXIT

# shellcheck disable=SC2317  # run through phase
build() { tarvolin_build_preset --dir "$build" --log "$log" "$preset" tarvolin_demo; }
phase "building $preset (the DLL, the query tool, the server, the demo)" build ||
  phase_fail "the $preset build failed"
guest_status=0
phase "waiting for the guest" wait "$guest_job" || guest_status=$?
cat "$log.guest" >>"$log" && rm -f "$log.guest"
[ "$guest_status" -eq 0 ] || phase_fail "building the guest failed"
phase_note "the guest was ready $(phase_seconds "$guest_start") after it was started"

{
  printf 'build=%q\n' "$build"
  printf 'export TARVOLIN_WINE_ARCH=%q\n' "$guest_wine_arch"
  cat <<'GUEST'
prefix=$build/wine/demo
# The image's finished prefix, where it has one (the arm64 guest's), is copied, not booted.
seed=/var/lib/tarvolin/wine-seed
[ -f "$seed/.tarvolin-ready" ] && export TARVOLIN_WINE_PREFIX_SEED=$seed
scripts/wine/prefix-up.sh "$prefix" >/share/setup.log 2>&1 || { echo "making the prefix failed"; exit 1; }
mark prefix
# Machine-wide, because Wine 8 reads classes only from HKLM.
timeout -k 5 120 scripts/wine/run.sh "$prefix" "$build/bin/ShareProps.exe" /RegServer /Machine \
  >>/share/setup.log 2>&1 || { echo "registering ShareProps.exe failed"; exit 1; }
mark register
timeout -k 10 300 scripts/wine/run.sh "$prefix" "$build/bin/tarvolin-demo.exe" >/share/demo.out 2>&1
status=$?
mark demo
scripts/wine/prefix-down.sh "$prefix"
exit $status
GUEST
} >"$script"

# The guest's steps, followed from the files of the run: nothing of an earlier run may stay.
rm -rf "$run_dir"
TARVOLIN_GUEST_TIMEOUT=${TARVOLIN_GUEST_TIMEOUT:-900} \
  "$here/boot.sh" "$run_dir" "$script" "$build" >>"$log" 2>&1 &
boot_job=$!
boot_status=0
# shellcheck disable=SC2317  # run through phase
finish_boot() { wait "$boot_job" || boot_status=$?; }
# shellcheck disable=SC2317  # run through phase
reached() { tarvolin_guest_reached "$run_dir" "$boot_job" "$1"; }
guest_failed() {
  finish_boot
  boot_job=
  cat "$run_dir/share/guest.log" "$run_dir/share/setup.log" >>"$log" 2>/dev/null || true
  phase_fail "$1"
}
phase "making the guest's disk of the tree" reached started || guest_failed "qemu did not start"
phase "booting the guest" reached booted || guest_failed "the guest did not boot"
phase "making the Wine prefix in the guest (all of Wine emulated)" reached prefix ||
  guest_failed "making the Wine prefix failed"
phase "registering ShareProps.exe in the guest's prefix" reached register ||
  guest_failed "registering ShareProps.exe failed"
hosts_start=$SECONDS
phase "running the hosts through $product (up to 300 s)" reached demo ||
  guest_failed "the hosts did not run"

if [ ! -s "$run_dir/share/demo.out" ]; then
  guest_failed "the guest printed no table"
fi
echo
echo "Tarvolin.DLL ($build/bin, $where in the emulated guest) answering"
echo "tarvolin-query host processes; each host's properties are provided through $server"
echo "ShareProps.exe for its process ID first."
echo
cat "$run_dir/share/demo.out"
echo
phase "stopping the guest" finish_boot || true
boot_job=
[ "$boot_status" -ne 124 ] || echo "demo: no result within 300 s" >&2
phase_note "the hosts ran in $(phase_seconds "$hosts_start"); $(phase_seconds "$demo_start") in all"
echo "Build output and the guest's own times: $log"
cat "$run_dir/phases" >>"$log" 2>/dev/null || true
exit "$boot_status"
