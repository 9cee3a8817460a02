#!/usr/bin/env bash
# Installs Wine's 64-bit loader when it is missing (Debian package wine64). Needs root or
# sudo only when something is missing; does nothing otherwise. The 32-bit loader
# (TARVOLIN_WINE_ARCH=win32) is never installed here: it runs only in the guest, which has it.
set -euo pipefail

if [ "${TARVOLIN_WINE_ARCH:-win64}" = win32 ]; then
  [ -x /usr/lib/wine/wine ] && exit 0
  echo "No 32-bit Wine here: the win32 build's Wine tests run in the guest" \
    "(scripts/guest/run-wine32-tests.sh)" >&2
  exit 1
fi
[ -x /usr/lib/wine/wine64 ] && exit 0

echo "Installing wine64"
as_root=()
[ "$(id -u)" -ne 0 ] && as_root=(sudo)
export DEBIAN_FRONTEND=noninteractive
# dpkg's lock may be held by a parallel install; apt waits for it this long.
apt_wait=(-o DPkg::Lock::Timeout=300)
"${as_root[@]}" apt-get "${apt_wait[@]}" update -qq
"${as_root[@]}" apt-get "${apt_wait[@]}" install -y -qq wine64 >/dev/null
[ -x /usr/lib/wine/wine64 ] || { echo "wine64 installed but /usr/lib/wine/wine64 is missing" >&2; exit 1; }
