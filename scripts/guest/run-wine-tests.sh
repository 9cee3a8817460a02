#!/usr/bin/env bash
# A guest lane: one build's Wine tests, in the emulated guest of their architecture, in one
# boot.
#
#   run-wine-tests.sh LANE [CTEST_ARGUMENT]...     e.g. wine32 -R wine.contained_call
#
# LANE (run-wine32-tests.sh and run-wine-arm64-tests.sh name theirs):
#   wine32     the win32 build (build/win32, or TARVOLIN_WIN32_BUILD) under 32-bit Wine, in
#              the i386 guest, CTest label wine32
#   winarm64   an ARM64 build (build/winarm64-smoke, or TARVOLIN_WINARM64_BUILD) under Wine
#              arm64, in the arm64 guest, CTest label winarm64
#
# Builds the guest if there is none for the current inputs (build-guest.sh), needs a built
# tree: before anything boots, it names every program that the selected tests run and the
# build lacks, and stops (exit 1). In the guest: one finished Wine prefix, which every test
# prefix of the run starts as a copy of (the arm64 guest's image holds one; the i386 guest
# makes one each boot), then `ctest -L LABEL` with the given arguments, its JUnit report
# written to the share. The result is read from that report: each test's outcome, and the
# output of those that failed. A guest that crashes, times out or reports nothing fails the
# run. Prints the phases' times; keeps the run's files (console, guest log, report) in
# build/guest-run/LABEL.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"

lane=${1:-}
[ $# -ge 1 ] && shift
# Each lane: its guest, its build and what the build must hold, how to make it, its heading.
case $lane in
  wine32)
    TARVOLIN_GUEST_ARCH=i386
    build=${TARVOLIN_WIN32_BUILD:-$TARVOLIN_ROOT/build/win32} kind=win32 product=bin/Tarvolin.DLL
    make_build="cmake --preset win32 && cmake --build --preset win32"
    heading="the win32 build under 32-bit Wine, in the guest"
    ;;
  winarm64)
    TARVOLIN_GUEST_ARCH=arm64
    build=${TARVOLIN_WINARM64_BUILD:-$TARVOLIN_ROOT/build/winarm64-smoke} kind=ARM64 product=
    make_build="cmake -S tests/winarm64_smoke -B build/winarm64-smoke && cmake --build build/winarm64-smoke"
    heading="the ARM64 build under Wine arm64, in the arm64 guest"
    ;;
  *)
    echo "usage: $0 wine32|winarm64 [CTEST_ARGUMENT]..." >&2
    exit 2
    ;;
esac
export TARVOLIN_GUEST_ARCH
tarvolin_guest_arch
label=$lane
build=$(realpath -m "$build")
run_dir=$TARVOLIN_ROOT/build/guest-run/$label

if [ ! -f "$build/CTestTestfile.cmake" ] || { [ -n "$product" ] && [ ! -f "$build/$product" ]; }; then
  echo "no $kind build in $build: $make_build" >&2
  exit 1
fi

# The guest has no compilers: whatever its tests run must be in the build already. Each Wine
# test names its program as a required file (cmake/TarvolinWine.cmake); those of the tests
# that these arguments select are looked for here, before anything boots.
listing=$(ctest --test-dir "$build" -L "$label" --show-only=json-v1 "$@") || {
  echo "ctest can't list the $label tests of $build with the arguments: $*" >&2
  exit 2
}
missing=$(python3 -c '
import json, os, sys
for test in json.load(sys.stdin)["tests"]:
    for prop in test.get("properties", []):
        if prop["name"] == "REQUIRED_FILES":
            for path in prop["value"]:
                if not os.path.exists(path):
                    print("  " + test["name"] + " runs " + path)
' <<<"$listing")
if [ -n "$missing" ]; then
  echo "The $kind build lacks programs that the $label tests run:" >&2
  echo "$missing" >&2
  echo "The build makes them: cmake --build $build" >&2
  exit 1
fi

started=$(tarvolin_now)
if [ ! -f "$(tarvolin_guest_path)/ready" ]; then
  echo "Building the guest (once for these inputs; a few minutes)"
fi
"$here/build-guest.sh" >/dev/null || { echo "building the guest failed" >&2; exit 1; }
guest_time=$(tarvolin_since "$started")

script=$(mktemp)
trap 'rm -f "$script"' EXIT
{
  printf 'build=%q label=%q\n' "$build" "$label"
  printf 'ctest_arguments=%q\n' "$(printf '%q ' "$@")"
  printf 'export TARVOLIN_WINE_ARCH=%q\n' "$guest_wine_arch"
  cat <<'GUEST'
# Python tests run the interpreter the build found here, by its path; the guest's stands in.
python=$(sed -n 's/^_\{0,1\}Python3_EXECUTABLE:[A-Z]*=//p' "$build/CMakeCache.txt" | head -n 1)
if [ -n "$python" ] && [ ! -x "$python" ]; then
  mkdir -p "$(dirname "$python")" && ln -sf /usr/bin/python3 "$python"
fi
# Every test prefix is a copy of one finished prefix: the image's (build-guest.sh), else one
# made in this boot (a wineboot costs about 40 s here), on the build's disk, its modules linked.
seed=/var/lib/tarvolin/wine-seed
if [ ! -f "$seed/.tarvolin-ready" ]; then
  seed=$build/wine/.seed
  mkdir -p "$build/wine"
  (
    export WINEPREFIX=$seed
    . scripts/wine/env.sh
    "$WINELOADER" wineboot -i >/dev/null 2>&1 && "$WINESERVER" -w &&
      [ -f "$seed/system.reg" ] && touch "$seed/.tarvolin-ready"
  ) || echo "making the seed prefix failed; each test prefix makes its own"
fi
export TARVOLIN_WINE_PREFIX_SEED=$seed
mark prefix
eval "set -- $ctest_arguments"
ctest --test-dir "$build" -L "$label" --output-on-failure --timeout 600 \
  --output-junit "/share/$label.xml" "$@"
status=$?
mark tests
exit $status
GUEST
} >"$script"

status=0
"$here/boot.sh" "$run_dir" "$script" "$build" || status=$?

echo "=== $label ($heading)"
report=$run_dir/share/$label.xml
verdict=0
python3 - "$report" <<'PY' || verdict=$?
import sys
import xml.etree.ElementTree as ET

try:
    cases = ET.parse(sys.argv[1]).getroot().iter("testcase")
except (OSError, ET.ParseError) as error:
    print(f"no report from the guest: {error}")
    sys.exit(1)
passed, failed = [], []
for case in cases:
    name, status = case.get("name"), case.get("status")
    if status == "run" and case.find("failure") is None:
        passed.append(name)
        print(f"  passed  {name} ({float(case.get('time', 0)):.1f} s)")
    else:
        failed.append(case)
        print(f"  FAILED  {name} ({status})")
for case in failed:
    output = (case.findtext("system-out") or "").strip().splitlines()
    print(f"--- output of {case.get('name')} (last lines):")
    print("\n".join(output[-40:]))
total = len(passed) + len(failed)
if total == 0:
    print("the guest ran no test")
    sys.exit(1)
print(f"{100 * len(passed) // total}% tests passed, {len(failed)} tests failed out of {total}")
sys.exit(1 if failed else 0)
PY

echo "Phases: guest $guest_time s; $(sed 's/  */ /g' "$run_dir/phases" | paste -sd';' -)"
if [ "$status" -ne 0 ] && [ "$verdict" -eq 0 ]; then
  echo "the guest's ctest ended with status $status; guest log: $run_dir/share/guest.log" >&2
  verdict=1
fi
[ "$verdict" -eq 0 ] || echo "Files of the run: $run_dir (console.log, share/guest.log)" >&2
exit "$verdict"
