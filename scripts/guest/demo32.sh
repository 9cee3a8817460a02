#!/usr/bin/env bash
# The demo's table answered by the 32-bit product in the i386 guest (demo-guest.sh i386).
exec "$(dirname "${BASH_SOURCE[0]}")/demo-guest.sh" i386 "$@"
