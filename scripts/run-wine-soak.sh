#!/usr/bin/env bash
# The soak under Wine: Tarvolin.DLL in a process whose threads (2 by default, each with COM
# initialised by itself) ask the reference server ShareProps.exe 10,000 times each; every
# answer must be right, and the server must end once the process lets go (no reference
# leaked). Results in bench/RESULTS.md. Not part of the test run: it takes
# several minutes (Wine's cross-process calls are slow).
#
#   scripts/run-wine-soak.sh [--threads N] [--calls N]
#
# Environment: BUILD_DIR, a win64 build tree (default build/win64), configured and built as
# needed. The private prefix is BUILD_DIR/wine/soak; its processes are stopped at the end.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=bench/wine/prepare.sh
source bench/wine/prepare.sh

build=${BUILD_DIR:-build/win64}
prefix=$build/wine/soak

wine_bench_build "$build" tarvolin_wine_bench
trap 'scripts/wine/prefix-down.sh "$prefix" || true' EXIT

echo "== $(wine_bench_machine_note)"
wine_bench_prefix_up "$prefix"
# Bounded, so that a server that stops answering ends the run.
timeout -k 10 3600 scripts/wine/run.sh "$prefix" "$bench_exe" soak "$@"
