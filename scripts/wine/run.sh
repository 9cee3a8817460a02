#!/usr/bin/env bash
# Runs a Windows program of the build in the private prefix (made ready by prefix-up.sh).
#
#   run.sh PREFIX PROGRAM [ARGUMENT]...
set -euo pipefail

[ $# -ge 2 ] || { echo "usage: $0 PREFIX PROGRAM [ARGUMENT]..." >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINEPREFIX=$(realpath -m "$1")
shift
[ -f "$WINEPREFIX/.tarvolin-ready" ] ||
  { echo "the Wine prefix $WINEPREFIX isn't ready: run prefix-up.sh first" >&2; exit 1; }
# shellcheck source=scripts/wine/env.sh
source "$here/env.sh"
exec "$WINELOADER" "$@"
