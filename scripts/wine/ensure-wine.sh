#!/usr/bin/env bash
# Installs Wine's 64-bit loader when it is missing (Debian package wine64). Needs root or
# sudo only when something is missing; does nothing otherwise. The 32-bit loader
# (TARVOLIN_WINE_ARCH=win32, package wine32:i386) is installed by scripts/install-deps.sh,
# where the kernel executes 32-bit programs; where it doesn't, the guest has it.
set -euo pipefail
# shellcheck source=scripts/lib/apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/../lib/apt.sh"

if [ "${TARVOLIN_WINE_ARCH:-win64}" = win32 ]; then
  [ -x /usr/lib/wine/wine ] && exit 0
  echo "No 32-bit Wine here (wine32:i386, which scripts/install-deps.sh installs where the" \
    "kernel executes 32-bit programs): scripts/run-wine32-tests.sh runs the win32 build's" \
    "Wine tests in the guest then" >&2
  exit 1
fi
[ -x /usr/lib/wine/wine64 ] && exit 0

tarvolin_install_packages wine64
[ -x /usr/lib/wine/wine64 ] || { echo "wine64 installed but /usr/lib/wine/wine64 is missing" >&2; exit 1; }
