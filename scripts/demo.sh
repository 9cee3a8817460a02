#!/usr/bin/env bash
# The main job: installs what is missing, builds the product and shows its export table.
set -euo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.."
scripts/install-deps.sh
for preset in win32 win64; do
  cmake --preset "$preset" >/dev/null
  cmake --build --preset "$preset" --parallel 2 >/dev/null
done
for preset in win32 win64; do
  objdump_tool=i686-w64-mingw32-objdump
  [ "$preset" = win64 ] && objdump_tool=x86_64-w64-mingw32-objdump
  echo "build/${preset}/bin/Tarvolin.DLL exports:"
  "$objdump_tool" -p "build/${preset}/bin/Tarvolin.DLL" |
    sed -n '/\[Ordinal\/Name Pointer\] Table/,/^$/p' | sed '1d;/^$/d'
done
