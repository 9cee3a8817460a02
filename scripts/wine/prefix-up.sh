#!/usr/bin/env bash
# Makes the private Wine prefix ready for tests and registers in-process components in it.
#
#   prefix-up.sh PREFIX [--inproc PROGID CLSID DLL]...
#
# Installs wine64 if missing; creates PREFIX with wineboot unless a finished one is there
# (an interrupted creation is thrown away and done again), or copies the finished prefix
# TARVOLIN_WINE_PREFIX_SEED if set (the guest's, where a wineboot is slow); starts the
# prefix's wineserver, kept alive between test processes; registers each component machine-wide under
# HKLM\Software\Classes (Wine 8 reads classes only there) as ProgID -> CLSID ->
# InprocServer32 = the DLL's Windows path, ThreadingModel Both. Safe to run again.
# prefix-down.sh stops the server.
set -euo pipefail

[ $# -ge 1 ] || { echo "usage: $0 PREFIX [--inproc PROGID CLSID DLL]..." >&2; exit 2; }
here=$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)
WINEPREFIX=$(realpath -m "$1")
shift
"$here/ensure-wine.sh"
# shellcheck source=scripts/wine/env.sh
source "$here/env.sh"

# One preparation at a time per prefix (two test runs on one build tree). Wine's daemons
# must not inherit the lock: every Wine command below closes descriptor 9.
mkdir -p "$(dirname "$WINEPREFIX")"
exec 9>"$WINEPREFIX.lock"
flock 9

ready_mark="$WINEPREFIX/.tarvolin-ready"

seed=${TARVOLIN_WINE_PREFIX_SEED:-}
[ -z "$seed" ] || [ -f "$seed/.tarvolin-ready" ] || seed=

create_prefix() {
  # A stale server of a half-made prefix would keep serving the old registry.
  "$WINESERVER" -k 9>&- 2>/dev/null || true
  rm -rf "$WINEPREFIX"
  if [ -n "$seed" ]; then
    # The seed's server is stopped: its registry files are complete on disk. The system
    # folders (system32, and syswow64 of a 64-bit prefix with 32-bit Wine beside it), nine
    # tenths of a prefix, hold modules that nothing writes: hard links where the seed is on
    # the same disk. Everything else, the registry included, is copied. A link that fails
    # (the arm64 guest's seed is on its root disk) leaves a half-made folder, which a copy
    # would go into rather than replace.
    local system systems=(drive_c/windows/system32 drive_c/windows/syswow64)
    mkdir -p "$WINEPREFIX" &&
      tar -C "$seed" --exclude="./${systems[0]}" --exclude="./${systems[1]}" \
        --exclude=./.tarvolin-ready -cf - . | tar -C "$WINEPREFIX" -xf - || return
    for system in "${systems[@]}"; do
      [ -d "$seed/$system" ] || continue
      cp -al "$seed/$system" "$WINEPREFIX/$system" 2>/dev/null ||
        { rm -rf "${WINEPREFIX:?}/$system" && cp -a "$seed/$system" "$WINEPREFIX/$system"; } ||
        return
    done
    return
  fi
  # The first boot of a fresh prefix takes a while on a slow machine; the CTest fixture's
  # timeout is the bound, not this script.
  "$WINELOADER" wineboot -i 9>&- >/dev/null 2>&1
  "$WINESERVER" -w 9>&-
  [ -f "$WINEPREFIX/system.reg" ] && [ -d "$WINEPREFIX/drive_c/windows/system32" ]
}

if [ ! -f "$ready_mark" ]; then
  echo "Creating Wine prefix $WINEPREFIX"
  if ! create_prefix; then
    echo "First wineboot failed; trying once more" >&2
    create_prefix || { echo "Could not create the Wine prefix $WINEPREFIX" >&2; exit 1; }
  fi
  touch "$ready_mark"
fi

# Test processes start one after another; a server that outlives each of them saves its
# start-up every time. It ends by itself a while after the last one if nobody stops it.
# A server left running (by an interrupted run) is stopped first: a second one would wait
# for it to end before starting.
"$WINESERVER" -k 9>&- 2>/dev/null || true
"$WINESERVER" -w 9>&-
"$WINESERVER" --persistent=120 9>&- </dev/null >/dev/null 2>&1

# Always imported, even with no components: the server times out only after a first client.
reg_file="$WINEPREFIX/tarvolin-classes.reg"
registered=()
{
  printf 'Windows Registry Editor Version 5.00\r\n'
  while [ $# -gt 0 ]; do
    if [ "$1" != --inproc ] || [ $# -lt 4 ]; then
      echo "bad arguments near: $*" >&2
      exit 2
    fi
    prog_id=$2 clsid=$3 dll=$4
    shift 4
    [ -f "$dll" ] || { echo "no such component DLL: $dll" >&2; exit 1; }
    dll_path=$(tarvolin_windows_path "$dll")
    classes='HKEY_LOCAL_MACHINE\Software\Classes'
    printf '\r\n[%s\\%s]\r\n@="%s"\r\n' "$classes" "$prog_id" "$prog_id"
    printf '\r\n[%s\\%s\\CLSID]\r\n@="%s"\r\n' "$classes" "$prog_id" "$clsid"
    printf '\r\n[%s\\CLSID\\%s]\r\n@="%s"\r\n' "$classes" "$clsid" "$prog_id"
    printf '\r\n[%s\\CLSID\\%s\\ProgID]\r\n@="%s"\r\n' "$classes" "$clsid" "$prog_id"
    printf '\r\n[%s\\CLSID\\%s\\InprocServer32]\r\n@="%s"\r\n"ThreadingModel"="Both"\r\n' \
      "$classes" "$clsid" "${dll_path//\\/\\\\}"
    registered+=("$prog_id $clsid -> $dll_path")
  done
} >"$reg_file"
"$WINELOADER" reg import "$(tarvolin_windows_path "$reg_file")" 9>&- >/dev/null 2>&1 ||
  { echo "reg import of $reg_file failed" >&2; exit 1; }
for line in "${registered[@]}"; do echo "Registered $line"; done
