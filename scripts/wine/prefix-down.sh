#!/usr/bin/env bash
# Stops the private prefix's wineserver and every Wine process of that prefix.
#
#   prefix-down.sh PREFIX
set -euo pipefail

[ $# -eq 1 ] || { echo "usage: $0 PREFIX" >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINEPREFIX=$(realpath -m "$1")
[ -d "$WINEPREFIX" ] || exit 0
# shellcheck source=scripts/wine/env.sh
source "$here/env.sh"
[ -x "$WINELOADER" ] || exit 0

# -k fails only when no server runs, which is what we want anyway.
"$WINESERVER" -k 2>/dev/null || true
