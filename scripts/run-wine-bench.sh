#!/usr/bin/env bash
# Tarvolin.DLL against the bare platform sequence under Wine (bench/wine, results in
# bench/RESULTS.md): in-process with the scripted server DLL, then across processes with the
# reference server ShareProps.exe; each setting for the x86_64 build under wine64 and then the
# i686 product under 32-bit Wine, side by side in one run. Not part of the test run.
#
#   scripts/run-wine-bench.sh [OPTION]...
#
# Environment: PRESETS, the builds (default "win64 win32"; the i686 one only where this
# machine runs 32-bit Wine, scripts/lib/ia32.sh, else it says so and points to the emulated
# guest's bench, scripts/guest/bench-guest.sh); each is build/PRESET, configured and built as
# needed (BUILD_DIR names the tree when there is one preset); SETTINGS, the runs to make
# (default "inproc cross-process"; "soak" is the soak, scripts/run-wine-soak.sh). The options
# go to every run: --rounds N, --batch N (calls per batch), --steps N (0: no step times),
# --control (bare against bare: the method's own noise); the soak's --threads N, --calls N. The
# private prefix is <build>/wine/bench; its processes are stopped at the end. Takes some
# minutes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=scripts/lib/ia32.sh
source scripts/lib/ia32.sh

read -ra presets <<<"${PRESETS:-win64 win32}"
builds=() arches=()
for preset in "${presets[@]}"; do
  case $preset in
    win64) arch=win64 ;;
    win32)
      tarvolin_wine32_probe
      if [ "$wine32_where" != native ]; then
        echo "== i686 left out: $wine32_why; in the emulated guest: scripts/guest/bench-guest.sh i686"
        continue
      fi
      arch=win32
      ;;
    *) echo "PRESETS are win64 and win32, not $preset" >&2; exit 2 ;;
  esac
  build=build/$preset
  [ "${#presets[@]}" -ne 1 ] || build=${BUILD_DIR:-$build}
  (
    # shellcheck source=bench/wine/prepare.sh
    source bench/wine/prepare.sh
    wine_bench_build "$build" "$preset" tarvolin_wine_bench
  ) || exit 1
  # shellcheck disable=SC2031  # prepare.sh's build is a local of its own
  builds+=("$build") arches+=("$arch")
done
[ ${#builds[@]} -ne 0 ] || { echo "no build to measure" >&2; exit 1; }

# shellcheck disable=SC2317  # run by the trap
stop_prefixes() {
  local i
  for i in "${!builds[@]}"; do
    TARVOLIN_WINE_ARCH=${arches[i]} scripts/wine/prefix-down.sh "${builds[i]}/wine/bench" || true
  done
}
trap stop_prefixes EXIT

status=0
for setting in ${SETTINGS:-inproc cross-process}; do
  case $setting in
    inproc | cross-process | soak) ;;
    *) echo "unknown setting: $setting" >&2; exit 2 ;;
  esac
  for i in "${!builds[@]}"; do
    (
      tree=${builds[i]}
      export TARVOLIN_WINE_ARCH=${arches[i]}
      prefix=$tree/wine/bench
      # shellcheck source=bench/wine/prepare.sh
      source bench/wine/prepare.sh
      # shellcheck source=/dev/null
      source "$tree/bench/wine/wine-bench.env"
      case $TARVOLIN_WINE_ARCH in
        win64) echo "== x86_64 ($tree, wine64), $setting: $(wine_bench_machine_note)" ;;
        win32) echo "== i686 ($tree, 32-bit Wine on this machine), $setting: $(wine_bench_machine_note)" ;;
      esac
      if [ "$setting" = inproc ]; then
        wine_bench_prefix_up "$prefix" --inproc
      else
        wine_bench_prefix_up "$prefix"
      fi
      # Bounded, so that a server that stops answering ends the run.
      timeout -k 10 3600 scripts/wine/run.sh "$prefix" "$bench_exe" "$setting" "$@"
    ) || status=1
    echo
  done
done
exit $status
