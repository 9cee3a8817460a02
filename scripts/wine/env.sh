# Sourced by the Wine scripts: the one environment every Wine run of this project uses.
# shellcheck shell=bash
# Needs WINEPREFIX. The build's loader, no debug output, no Mono/Gecko installers and no
# desktop menu entries (so nothing ever prompts), and a fixed locale.
: "${WINEPREFIX:?WINEPREFIX must name the private prefix}"

# TARVOLIN_WINE_ARCH (win64 or win32) is set by the build's tests (cmake/TarvolinWine.cmake).
# Without it: the 64-bit loader where there is one, else the 32-bit one (in the guest,
# scripts/guest/, where only 32-bit Wine is installed).
if [ -z "${TARVOLIN_WINE_ARCH:-}" ]; then
  TARVOLIN_WINE_ARCH=win32
  [ -x /usr/lib/wine/wine64 ] && TARVOLIN_WINE_ARCH=win64
fi
case $TARVOLIN_WINE_ARCH in
  win64) TARVOLIN_WINE_LOADER=/usr/lib/wine/wine64 TARVOLIN_WINESERVER=/usr/lib/wine/wineserver64 ;;
  win32) TARVOLIN_WINE_LOADER=/usr/lib/wine/wine TARVOLIN_WINESERVER=/usr/lib/wine/wineserver32 ;;
  *) echo "TARVOLIN_WINE_ARCH is win64 or win32, not $TARVOLIN_WINE_ARCH" >&2; return 2 ;;
esac
[ -x "$TARVOLIN_WINESERVER" ] || TARVOLIN_WINESERVER=$(command -v wineserver || echo wineserver)

export WINEPREFIX TARVOLIN_WINE_ARCH
export WINEARCH=$TARVOLIN_WINE_ARCH
export WINELOADER=$TARVOLIN_WINE_LOADER
export WINESERVER=$TARVOLIN_WINESERVER
export WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
export LC_ALL=C.UTF-8
# wineboot links the prefix's user folders into $HOME; CI runners may not set it.
export HOME="${HOME:-$(dirname "$WINEPREFIX")}"

# The Windows path of a file, through the prefix's Z: drive (the root of the file system).
tarvolin_windows_path() {
  local absolute
  absolute=$(realpath -m "$1")
  printf 'Z:%s' "${absolute//\//\\}"
}
