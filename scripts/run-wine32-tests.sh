#!/usr/bin/env bash
# The 32-bit lane: the win32 build's Wine tests (CTest label wine32) under 32-bit Wine, on
# this machine where it can run them, else in the emulated i386 guest.
#
#   run-wine32-tests.sh [CTEST_ARGUMENT]...     e.g. -R wine.contained_call
#
# The probe (scripts/lib/ia32.sh) decides: where the kernel executes 32-bit programs and
# 32-bit Wine (wine32:i386, which scripts/install-deps.sh installs) starts, the tests run
# here, with ctest; otherwise, or with TARVOLIN_WINE32_GUEST=1, they run in the guest
# (scripts/guest/run-wine32-tests.sh, which builds it the first time). Either way the lane's
# first line says where it runs and why. Needs a built win32 tree (build/win32, or
# TARVOLIN_WIN32_BUILD). Exit status: ctest's, or the guest lane's.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
# shellcheck source=scripts/lib/ia32.sh
source scripts/lib/ia32.sh

tarvolin_wine32_probe
if [ "$wine32_where" = guest ]; then
  echo "The 32-bit lane runs in the emulated i386 guest: $wine32_why."
  exec scripts/guest/run-wine32-tests.sh "$@"
fi
echo "The 32-bit lane runs on this machine: $wine32_why."
build=${TARVOLIN_WIN32_BUILD:-build/win32}
if [ ! -f "$build/CTestTestfile.cmake" ] || [ ! -f "$build/bin/Tarvolin.DLL" ]; then
  echo "no win32 build in $build: cmake --preset win32 && cmake --build --preset win32" >&2
  exit 1
fi
exec ctest --test-dir "$build" -L wine32 --output-on-failure --timeout 600 "$@"
