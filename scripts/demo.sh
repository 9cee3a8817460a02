#!/usr/bin/env bash
# The main job: shows Tarvolin.DLL answering host processes through the ShareProps server.
#
# Installs what is missing, builds the win64 preset (and the 32-bit product, win32, beside
# it), makes the private Wine prefix, registers the server there and runs tarvolin-demo,
# which provides properties for host processes and prints what the DLL answered them.
# Build and set-up output goes to build/demo.log. Exit code 0 when every row shows what it
# should. Safe to run again: nothing is rebuilt that is up to date and the prefix is reused.
#
# TARVOLIN_DEMO_BUILD_ROOT (default: build) puts the builds and the log elsewhere.
# --32: the same table answered by the 32-bit product, in the guest (scripts/guest/demo32.sh).
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
[ "${1:-}" != --32 ] || exec scripts/guest/demo32.sh

build_root=${TARVOLIN_DEMO_BUILD_ROOT:-build}
log=$build_root/demo.log
win64=$build_root/win64
# The prefix of the end-to-end tests of this build, so that both share one wineboot.
prefix=$win64/wine/end_to_end
demo_timeout=300

mkdir -p "$build_root"
: >"$log"

fail() {
  echo "demo: $1 (last lines of $log:)" >&2
  tail -n 25 "$log" >&2
  exit 1
}

scripts/install-deps.sh >>"$log" 2>&1 || fail "installing the packages failed"

# The prefix doesn't depend on the build: its first wineboot, slow on a busy machine, runs
# while the builds do. Bounded, and stopped on every way out, like everything of the prefix.
prefix_log=$build_root/demo-prefix.log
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

build() {
  local preset=$1 dir=$build_root/$1
  # Configured every time (a few seconds when nothing changed): a build tree made before a
  # target existed has no rule for it, and make would stop before regenerating.
  cmake --preset "$preset" -B "$dir" >>"$log" 2>&1 || return 1
  # The demo, and through it the DLL, the query tool and the server.
  cmake --build "$dir" --parallel 2 --target tarvolin_demo >>"$log" 2>&1
}
build win64 || fail "the win64 build failed"
build win32 || fail "the win32 build failed"

prefix_status=0
wait "$prefix_job" || prefix_status=$?
cat "$prefix_log" >>"$log" && rm -f "$prefix_log"
[ "$prefix_status" -eq 0 ] || fail "making the Wine prefix failed"

# Machine-wide, because Wine 8 reads classes only from HKLM.
timeout -k 5 120 scripts/wine/run.sh "$prefix" "$win64/bin/ShareProps.exe" /RegServer /Machine \
  >>"$log" 2>&1 || fail "registering ShareProps.exe failed"

echo "Tarvolin.DLL ($win64/bin, x86-64 under Wine) answering tarvolin-query host processes;"
echo "each host's properties are provided through ShareProps.exe for its process ID first."
echo
status=0
timeout -k 10 "$demo_timeout" scripts/wine/run.sh "$prefix" "$win64/bin/tarvolin-demo.exe" ||
  status=$?
[ "$status" -ne 124 ] || echo "demo: no result within $demo_timeout s" >&2
echo "The 32-bit product is $build_root/win32/bin/Tarvolin.DLL; build output: $log"
exit "$status"
