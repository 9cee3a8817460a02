#!/usr/bin/env bash
# Library over bare in an emulated guest, in one boot: the i686 product under 32-bit Wine in
# the i386 guest, or the ARM64 one under Wine arm64 in the arm64 guest (figures in
# bench/RESULTS.md). Emulated, so only the ratios mean anything. Not part of the test run.
#
#   bench-guest.sh i686|arm64 [OPTION]...
#                                      tarvolin_wine_bench inproc OPTION... (bench/wine) of the
#                                      win32 build (build/win32, or TARVOLIN_WIN32_BUILD) or the
#                                      winarm64 one (build/winarm64, or TARVOLIN_WINARM64_BUILD);
#                                      default --steps 0 (the bench's own 1,001 rounds of 10)
#
# Needs the build made (cmake --preset win32|winarm64 && cmake --build --preset ...), builds
# the guest if there is none for the current inputs (build-guest.sh). In the guest: a private
# prefix with the in-process component registered for "Vornalix.ShareProps" (prefix-up.sh
# --inproc; the arm64 guest copies its image's finished prefix), the program run once, the
# prefix's wineserver stopped. The run's files stay in build/guest-run/bench-i686 (or
# bench-arm64), the program's raw output in its share/bench.out.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"

product=${1:-}
[ $# -ge 1 ] && shift
case $product in
  i686)
    TARVOLIN_GUEST_ARCH=i386
    build=${TARVOLIN_WIN32_BUILD:-$TARVOLIN_ROOT/build/win32} preset=win32
    facts=$build/bench/wine/wine-bench.env
    [ $# -gt 0 ] || set -- --steps 0
    ;;
  arm64)
    TARVOLIN_GUEST_ARCH=arm64
    build=${TARVOLIN_WINARM64_BUILD:-$TARVOLIN_ROOT/build/winarm64} preset=winarm64
    facts=$build/bench/wine/wine-bench.env
    [ $# -gt 0 ] || set -- --steps 0
    ;;
  *)
    echo "usage: $0 i686|arm64 [OPTION]..." >&2
    exit 2
    ;;
esac
export TARVOLIN_GUEST_ARCH
tarvolin_guest_arch
build=$(realpath -m "$build")
run_dir=$TARVOLIN_ROOT/build/guest-run/bench-$product
[ -f "$facts" ] || {
  echo "no $preset build with the benchmark in $build: cmake --preset $preset && cmake --build --preset $preset" >&2
  exit 1
}

"$here/build-guest.sh" >/dev/null || { echo "building the guest failed" >&2; exit 1; }

script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  printf 'build=%q facts=%q\n' "$build" "$facts"
  printf 'export TARVOLIN_WINE_ARCH=%q\n' "$guest_wine_arch"
  printf 'set -- %s\n' "$(printf '%q ' "$@")"
  cat <<'GUEST'
seed=/var/lib/tarvolin/wine-seed
[ -f "$seed/.tarvolin-ready" ] && export TARVOLIN_WINE_PREFIX_SEED=$seed
prefix=$build/wine/bench-guest
# wine_bench_prefix_up, then the build's facts (which the sourcing would empty).
. bench/wine/prepare.sh
. "$facts"
echo "== $(date -u '+%Y-%m-%d %H:%M UTC') in the guest: $(nproc) cores, load $(cut -d' ' -f1-3 /proc/loadavg)" \
  >/share/bench.out
wine_bench_prefix_up "$prefix" --inproc >/share/setup.log 2>&1 ||
  { echo "making the prefix failed"; cat /share/setup.log; exit 1; }
mark prefix
timeout -k 10 1500 scripts/wine/run.sh "$prefix" "$bench_exe" inproc "$@" >>/share/bench.out 2>&1
status=$?
mark bench
scripts/wine/prefix-down.sh "$prefix"
exit $status
GUEST
} >"$script"

echo "== $(date -u '+%Y-%m-%d %H:%M UTC') host: $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
status=0
TARVOLIN_GUEST_TIMEOUT=${TARVOLIN_GUEST_TIMEOUT:-1800} "$here/boot.sh" "$run_dir" "$script" "$build" ||
  status=$?
cat "$run_dir/share/bench.out" 2>/dev/null || true
echo "== $(date -u '+%Y-%m-%d %H:%M UTC') host: load average $(cut -d' ' -f1-3 /proc/loadavg)"
echo "Phases: $(sed 's/  */ /g' "$run_dir/phases" 2>/dev/null | paste -sd';' -)"
[ "$status" -eq 0 ] || echo "the run failed ($status); its files: $run_dir (console.log, share/)" >&2
exit "$status"
