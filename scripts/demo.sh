#!/usr/bin/env bash
# The main job: shows Tarvolin.DLL answering host processes through the ShareProps server.
#
# The table is answered by the product, the 32-bit Tarvolin.DLL, under 32-bit Wine: on this
# machine where it executes 32-bit code and 32-bit Wine starts (scripts/lib/ia32.sh decides,
# and the demo says what it found), else in the emulated i386 guest (scripts/guest/demo32.sh;
# TARVOLIN_WINE32_GUEST=1 picks the guest). --64: the same table answered by the x86_64 build
# under wine64. --arm64: by the ARM64 build under Wine arm64 in the emulated arm64 guest
# (scripts/guest/demo-guest.sh arm64).
#
# Installs what is missing, builds the preset (win32, or win64 with --64), makes the private
# Wine prefix, registers the server there and runs tarvolin-demo, which provides properties
# for host processes and prints what the DLL answered them. Each phase says what it does as it
# starts and how long it took (scripts/lib/phase.sh); build and set-up output goes to
# build/demo.log, whose last lines are shown on a failure. Exit code 0 when every row shows
# what it should. Safe to run again: nothing is rebuilt that is up to date and the prefix is
# reused.
#
# TARVOLIN_DEMO_BUILD_ROOT (default: build) puts the builds and the log elsewhere.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=scripts/lib/ia32.sh
source scripts/lib/ia32.sh

case ${1:-} in
  --64) preset=win64 ;;
  --arm64)
    echo "demo: the ARM64 build in the emulated arm64 guest"
    exec scripts/guest/demo-guest.sh arm64
    ;;
  '' | --32) preset=win32 ;;
  *)
    echo "usage: $0 [--32 | --64 | --arm64]   (the 32-bit product, the default; the x86_64 build; the ARM64 build)" >&2
    exit 2
    ;;
esac
if [ "$preset" = win32 ]; then
  tarvolin_wine32_probe
  if [ "$wine32_where" = guest ]; then
    echo "demo: the 32-bit product in the emulated i386 guest: $wine32_why"
    exec scripts/guest/demo32.sh
  fi
  echo "demo: the 32-bit product on this machine: $wine32_why"
  export TARVOLIN_WINE_ARCH=win32
  product="i686 under 32-bit Wine"
else
  export TARVOLIN_WINE_ARCH=win64
  product="x86-64 under Wine"
fi

build_root=${TARVOLIN_DEMO_BUILD_ROOT:-build}
log=$build_root/demo.log
build=$build_root/$preset
# The prefix of the end-to-end tests of this build, so that both share one wineboot.
prefix=$build/wine/end_to_end
demo_timeout=300

mkdir -p "$build_root"
: >"$log"
PHASE_LOG=$log PHASE_TAG=demo
# shellcheck source=scripts/lib/phase.sh
source scripts/lib/phase.sh
# shellcheck source=scripts/lib/build.sh
source scripts/lib/build.sh
demo_start=$SECONDS

phase "installing missing packages" scripts/install-deps.sh || phase_fail "installing the packages failed"

# The prefix doesn't depend on the build: its first wineboot, slow on a busy machine, runs
# while the builds do. Bounded, and stopped on every way out, like everything of the prefix.
prefix_log=$build_root/demo-prefix.log
prefix_start=$SECONDS
phase_note "making the Wine prefix $prefix, in the background while the builds run"
timeout -k 10 600 scripts/wine/prefix-up.sh "$prefix" >"$prefix_log" 2>&1 &
prefix_job=$!
# shellcheck disable=SC2317  # run by the trap
stop_prefix() {
  if kill "$prefix_job" 2>/dev/null; then
    wait "$prefix_job" 2>/dev/null || true
  fi
  scripts/wine/prefix-down.sh "$prefix" >>"$log" 2>&1 || true
}
trap stop_prefix EXIT

# The demo, and through it the DLL, the query tool and the server.
# shellcheck disable=SC2317  # run through phase
build() { tarvolin_build_preset --dir "$build_root/$1" --log "$log" "$1" tarvolin_demo; }
phase "building $preset (the DLL, the query tool, the server, the demo)" build "$preset" ||
  phase_fail "the $preset build failed"

prefix_status=0
phase "waiting for the Wine prefix" wait "$prefix_job" || prefix_status=$?
cat "$prefix_log" >>"$log" && rm -f "$prefix_log"
[ "$prefix_status" -eq 0 ] || phase_fail "making the Wine prefix failed"
phase_note "the Wine prefix was ready $(phase_seconds "$prefix_start") after it was started"

# Machine-wide, because Wine 8 reads classes only from HKLM.
phase "registering ShareProps.exe in the prefix" \
  timeout -k 5 120 scripts/wine/run.sh "$prefix" "$build/bin/ShareProps.exe" /RegServer /Machine ||
  phase_fail "registering ShareProps.exe failed"

hosts_start=$SECONDS
phase_note "running the hosts through Tarvolin.DLL (up to $demo_timeout s)"
echo
echo "Tarvolin.DLL ($build/bin, $product) answering tarvolin-query host processes;"
echo "each host's properties are provided through ShareProps.exe for its process ID first."
echo
status=0
timeout -k 10 "$demo_timeout" scripts/wine/run.sh "$prefix" "$build/bin/tarvolin-demo.exe" ||
  status=$?
[ "$status" -ne 124 ] || echo "demo: no result within $demo_timeout s" >&2
echo
phase_note "the hosts ran in $(phase_seconds "$hosts_start"); $(phase_seconds "$demo_start") in all"
[ "$preset" = win32 ] || echo "The 32-bit product's table: scripts/demo.sh (without --64)"
echo "Build output: $log"
exit "$status"
