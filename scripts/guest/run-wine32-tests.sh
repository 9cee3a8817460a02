#!/usr/bin/env bash
# The 32-bit lane: the win32 build's Wine tests (CTest label wine32) under 32-bit Wine, in
# the emulated i386 guest, in one boot.
#
#   run-wine32-tests.sh [CTEST_ARGUMENT]...     e.g. -R wine.contained_call
#
# Needs a built win32 tree (build/win32, or TARVOLIN_WIN32_BUILD); builds the guest if there
# is none for the current inputs. Before anything boots, it names every program that the
# selected tests run and the build lacks, and stops (exit 1). The run is judged by the JUnit
# report the guest writes back; its files stay in build/guest-run/wine32. The lanes' common
# steps: run-wine-tests.sh.
exec "$(dirname "${BASH_SOURCE[0]}")/run-wine-tests.sh" wine32 "$@"
