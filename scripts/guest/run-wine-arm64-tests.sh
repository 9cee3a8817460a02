#!/usr/bin/env bash
# The arm64 lane: an ARM64 build's Wine tests (CTest label winarm64) under Wine arm64, in the
# emulated arm64 guest, in one boot.
#
#   run-wine-arm64-tests.sh [CTEST_ARGUMENT]...     e.g. -R winarm64.smoke
#
# Needs a built tree (build/winarm64-smoke, or TARVOLIN_WINARM64_BUILD); builds the guest if
# there is none for the current inputs (the first time, its Wine prefix too: minutes). Before
# anything boots, it names every program that the selected tests run and the build lacks,
# and stops (exit 1). The run is judged by the JUnit report the guest writes back; its files
# stay in build/guest-run/winarm64. The lanes' common steps: run-wine-tests.sh.
exec "$(dirname "${BASH_SOURCE[0]}")/run-wine-tests.sh" winarm64 "$@"
