# Sourced by the guest scripts: where the guest is kept and what makes it what it is.
# shellcheck shell=bash

TARVOLIN_ROOT=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# One folder for every guest of this tree; TARVOLIN_GUEST_DIR moves it.
TARVOLIN_GUEST_DIR=${TARVOLIN_GUEST_DIR:-$TARVOLIN_ROOT/build/guest}

# The guest is made from the package list and the script that builds it: a change to
# either makes another one.
tarvolin_guest_key() {
  cat "$TARVOLIN_ROOT/scripts/guest/packages.txt" "$TARVOLIN_ROOT/scripts/guest/build-guest.sh" |
    sha256sum | cut -c1-16
}

tarvolin_guest_path() { printf '%s/%s' "$TARVOLIN_GUEST_DIR" "$(tarvolin_guest_key)"; }

tarvolin_now() { date +%s.%N; }
# Seconds since a tarvolin_now, one decimal.
tarvolin_since() { awk -v a="$1" -v b="$(tarvolin_now)" 'BEGIN { printf "%.1f", b - a }'; }
