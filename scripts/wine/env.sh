# Sourced by the Wine scripts: the one environment every Wine run of this project uses.
# shellcheck shell=bash
# Needs WINEPREFIX. The 64-bit loader, no debug output, no Mono/Gecko installers and no
# desktop menu entries (so nothing ever prompts), and a fixed locale.
: "${WINEPREFIX:?WINEPREFIX must name the private prefix}"

TARVOLIN_WINE_LOADER=/usr/lib/wine/wine64
TARVOLIN_WINESERVER=/usr/lib/wine/wineserver64
[ -x "$TARVOLIN_WINESERVER" ] || TARVOLIN_WINESERVER=$(command -v wineserver || echo wineserver)

export WINEPREFIX
export WINEARCH=win64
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
