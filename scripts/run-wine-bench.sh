#!/usr/bin/env bash
# Tarvolin.DLL against the bare platform sequence under Wine (bench/wine, results in
# bench/RESULTS.md): in-process with the scripted server DLL, then across processes with the
# reference server ShareProps.exe. Not part of the test run.
#
#   scripts/run-wine-bench.sh [OPTION]...
#
# Environment: BUILD_DIR, a win64 build tree (default build/win64), configured and built as
# needed; SETTINGS, the runs to make (default "inproc cross-process"; "soak" is the soak,
# scripts/run-wine-soak.sh). The options go to every run: --rounds N, --batch N (calls per
# batch), --steps N (0: no step times), --control (bare against bare: the method's own noise);
# the soak's --threads N, --calls N. The private prefix is BUILD_DIR/wine/bench; its processes
# are stopped at the end. Takes some minutes.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/wine/prepare.sh
source bench/wine/prepare.sh

build=${BUILD_DIR:-build/win64}
prefix=$build/wine/bench

wine_bench_build "$build" tarvolin_wine_bench
trap 'scripts/wine/prefix-down.sh "$prefix" || true' EXIT

status=0
for setting in ${SETTINGS:-inproc cross-process}; do
  echo "== $(wine_bench_machine_note)"
  case $setting in
    inproc) wine_bench_prefix_up "$prefix" --inproc ;;
    cross-process | soak) wine_bench_prefix_up "$prefix" ;;
    *) echo "unknown setting: $setting" >&2; exit 2 ;;
  esac
  # Bounded, so that a server that stops answering ends the run.
  timeout -k 10 3600 scripts/wine/run.sh "$prefix" "$bench_exe" "$setting" "$@" || status=1
  echo
done
exit $status
