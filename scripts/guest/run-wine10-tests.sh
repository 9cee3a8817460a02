#!/usr/bin/env bash
# A build's Wine tests under Wine 10, Debian's next release, in the wine10 root (common.sh):
# the second Wine release the x86 builds are tested with, beside this machine's Wine 8.
#
#   run-wine10-tests.sh win64|win32 [CTEST_ARGUMENT]...     e.g. win32 -R wine.contained_call
#
# win64: the win64 build (build/win64, or TARVOLIN_WIN64_BUILD), CTest label wine; win32: the
# win32 build (build/win32, or TARVOLIN_WIN32_BUILD), label wine32, under Wine 10's 32-bit
# loader. Needs a built tree and a machine that executes 32-bit programs for win32 (the root's
# own 32-bit Wine runs on this kernel); builds the root if there is none for the current
# inputs (build-guest.sh, about 30 s). The tests run in the root (enter-root.sh) with their
# Wine prefixes in <build>/wine10 in place of <build>/wine, so that neither Wine release
# meets a prefix of the other; every test prefix starts as a copy of one finished prefix there,
# .seed, made once (Wine 10's prefixes are about 1.3 GB, most of it modules that the copies
# share as hard links). The cases of wine10-differences.txt for this build are left
# out, by name, and listed. Prints ctest's output and the phases' times.
set -euo pipefail

here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
# shellcheck source=scripts/guest/common.sh
source "$here/common.sh"
export TARVOLIN_GUEST_ARCH=wine10

kind=${1:-}
[ $# -ge 1 ] && shift
case $kind in
  win64) build=${TARVOLIN_WIN64_BUILD:-$TARVOLIN_ROOT/build/win64} label=wine ;;
  win32) build=${TARVOLIN_WIN32_BUILD:-$TARVOLIN_ROOT/build/win32} label=wine32 ;;
  *) echo "usage: $0 win64|win32 [CTEST_ARGUMENT]..." >&2; exit 2 ;;
esac
build=$(realpath -m "$build")
if [ ! -f "$build/CTestTestfile.cmake" ] || [ ! -f "$build/bin/Tarvolin.DLL" ]; then
  echo "no $kind build in $build: cmake --preset $kind && cmake --build --preset $kind" >&2
  exit 1
fi

started=$(tarvolin_now)
"$here/build-guest.sh" >/dev/null || { echo "building the wine10 root failed" >&2; exit 1; }
root_time=$(tarvolin_since "$started")

echo "=== $label under Wine 10 (Debian trixie's, in the wine10 root): the $kind build"
left_out=$(awk -v kind="$kind" '$1 == kind { print $2 }' "$here/wine10-differences.txt")
if [ -n "$left_out" ]; then
  echo "Left out, as Wine 10 runs them otherwise (wine10-differences.txt, docs/testing.md):"
  while read -r name; do echo "  $name"; done <<<"$left_out"
  GTEST_FILTER="-$(paste -sd: - <<<"$left_out")"
  export GTEST_FILTER
fi
tests_started=$(tarvolin_now)
status=0
# Python tests run the interpreter the build found here, by its path; the root's stands in.
# shellcheck disable=SC2016  # expanded in the root
(cd "$TARVOLIN_ROOT" && "$here/enter-root.sh" --over "$build/wine10:$build/wine" bash -c '
  build=$1 label=$2 arch=$3
  shift 3
  python=$(sed -n "s/^_\{0,1\}Python3_EXECUTABLE:[A-Z]*=//p" "$build/CMakeCache.txt" | head -n 1)
  if [ -n "$python" ] && [ ! -x "$python" ]; then
    mkdir -p "$(dirname "$python")" && ln -sf /usr/bin/python3 "$python"
  fi
  echo "$(/usr/lib/wine/wine64 --version) in the root"
  seed=$build/wine/.seed
  if [ ! -f "$seed/.tarvolin-ready" ]; then
    (
      export WINEPREFIX=$seed TARVOLIN_WINE_ARCH=$arch
      . scripts/wine/env.sh
      rm -rf "$seed" && mkdir -p "$seed" &&
        "$WINELOADER" wineboot -i >/dev/null 2>&1 && "$WINESERVER" -w &&
        [ -f "$seed/system.reg" ] && touch "$seed/.tarvolin-ready"
    ) || echo "making the seed prefix failed; each test prefix makes its own"
  fi
  export TARVOLIN_WINE_PREFIX_SEED=$seed
  exec ctest --test-dir "$build" -L "$label" --output-on-failure --timeout 600 "$@"
' wine10 "$build" "$label" "$kind" "$@") || status=$?
echo "Phases: root $root_time s; tests $(tarvolin_since "$tests_started") s"
exit "$status"
