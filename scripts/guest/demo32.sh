#!/usr/bin/env bash
# The demo's table answered by the 32-bit product: builds the win32 demo, boots the guest once
# and runs tarvolin-demo.exe there under 32-bit Wine, against the 32-bit ShareProps.exe.
# Run as `scripts/demo.sh --32`. Build output goes to build/demo32.log; the first run also
# builds the guest (a few minutes), later runs take about two.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"
# shellcheck source=scripts/lib/build.sh
source "$here/../lib/build.sh"
cd "$TARVOLIN_ROOT"
build=$TARVOLIN_ROOT/build/win32
log=$TARVOLIN_ROOT/build/demo32.log
run_dir=$TARVOLIN_ROOT/build/guest-run/demo32
mkdir -p build
: >"$log"

fail() {
  echo "demo: $1 (last lines of $log:)" >&2
  tail -n 25 "$log" >&2
  exit 1
}

scripts/install-deps.sh >>"$log" 2>&1 || fail "installing the packages failed"
# The guest builds while the demo does.
scripts/guest/build-guest.sh >>"$log.guest" 2>&1 &
guest_job=$!
tarvolin_build_preset --dir "$build" --log "$log" win32 tarvolin_demo ||
  fail "the win32 build failed"
guest_status=0
wait "$guest_job" || guest_status=$?
cat "$log.guest" >>"$log" && rm -f "$log.guest"
[ "$guest_status" -eq 0 ] || fail "building the guest failed"

script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  printf 'build=%q\n' "$build"
  cat <<'GUEST'
export TARVOLIN_WINE_ARCH=win32
prefix=$build/wine/demo
scripts/wine/prefix-up.sh "$prefix" >/share/setup.log 2>&1 || { echo "making the prefix failed"; exit 1; }
mark prefix
# Machine-wide, because Wine 8 reads classes only from HKLM.
timeout -k 5 120 scripts/wine/run.sh "$prefix" "$build/bin/ShareProps.exe" /RegServer /Machine \
  >>/share/setup.log 2>&1 || { echo "registering ShareProps.exe failed"; exit 1; }
timeout -k 10 300 scripts/wine/run.sh "$prefix" "$build/bin/tarvolin-demo.exe" >/share/demo.out 2>&1
status=$?
mark demo
scripts/wine/prefix-down.sh "$prefix"
exit $status
GUEST
} >"$script"

echo "Tarvolin.DLL ($build/bin, i686 under 32-bit Wine in the emulated guest) answering"
echo "tarvolin-query host processes; each host's properties are provided through the 32-bit"
echo "ShareProps.exe for its process ID first."
echo
status=0
TARVOLIN_GUEST_TIMEOUT=${TARVOLIN_GUEST_TIMEOUT:-900} \
  "$here/boot.sh" "$run_dir" "$script" "$build" >>"$log" 2>&1 || status=$?
if [ -s "$run_dir/share/demo.out" ]; then
  cat "$run_dir/share/demo.out"
else
  cat "$run_dir/share/guest.log" "$run_dir/share/setup.log" >>"$log" 2>/dev/null || true
  fail "the guest printed no table"
fi
echo "Guest phases: $(sed 's/  */ /g' "$run_dir/phases" | paste -sd';' -); build output: $log"
exit "$status"
