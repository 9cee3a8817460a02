# Sourced by the scripts that run the 32-bit product (run-tests.sh, demo.sh, install-deps.sh,
# scripts/wine32-lane.sh): can this machine run it under 32-bit Wine itself, or must the
# emulated i386 guest (scripts/guest/) do it?
# shellcheck shell=bash
#
#   tarvolin_ia32_runs            status 0 when the kernel executes a 32-bit x86 program
#   tarvolin_wine32_probe         sets wine32_where (native or guest) and wine32_why (one line)
#
# The kernel is asked the only way that is sure: a static i386 program of our own, 96 bytes,
# that exits with status 32 through int 0x80. A kernel without IA32 emulation refuses to
# start it (ENOEXEC), or lets it start and kills it (ia32_emulation=0 on the command line).
# 32-bit Wine counts only when its loader starts: it is an i386 program with its own
# libraries. TARVOLIN_WINE32_GUEST=1 picks the guest whatever the machine can do. For the
# probe's tests: TARVOLIN_IA32_PROGRAM runs another program in place of the probe's own, and
# TARVOLIN_WINE32_LOADER names another loader (default /usr/lib/wine/wine).

tarvolin_ia32_runs() {
  local program=${TARVOLIN_IA32_PROGRAM:-} status=0 own=
  if [ -z "$program" ]; then
    own=$(mktemp) || return 1
    program=$own
    # ELF header (32-bit, little-endian, executable, i386, entry 0x08048054), one loaded
    # segment (the whole file at 0x08048000, read and execute), then the code:
    # mov eax, 1 (exit); mov ebx, 32; int 0x80.
    printf '%b' \
      '\x7fELF\x01\x01\x01\x00\x00\x00\x00\x00\x00\x00\x00\x00' \
      '\x02\x00\x03\x00\x01\x00\x00\x00\x54\x80\x04\x08\x34\x00\x00\x00' \
      '\x00\x00\x00\x00\x00\x00\x00\x00\x34\x00\x20\x00\x01\x00\x00\x00\x00\x00\x00\x00' \
      '\x01\x00\x00\x00\x00\x00\x00\x00\x00\x80\x04\x08\x00\x80\x04\x08' \
      '\x60\x00\x00\x00\x60\x00\x00\x00\x05\x00\x00\x00\x00\x10\x00\x00' \
      '\xb8\x01\x00\x00\x00\xbb\x20\x00\x00\x00\xcd\x80' >"$own"
    chmod 755 "$own"
  fi
  # In a subshell, so that a crash is not reported on this script's output.
  ("$program"; exit) >/dev/null 2>&1 || status=$?
  [ -z "$own" ] || rm -f "$own"
  [ "$status" -eq 32 ]
}

# shellcheck disable=SC2034  # the decision is for the scripts that source this
tarvolin_wine32_probe() {
  local loader=${TARVOLIN_WINE32_LOADER:-/usr/lib/wine/wine} version
  wine32_where=guest
  if [ "${TARVOLIN_WINE32_GUEST:-0}" = 1 ]; then
    wine32_why="TARVOLIN_WINE32_GUEST=1 asks for the guest"
  elif ! tarvolin_ia32_runs; then
    wine32_why="this kernel does not execute 32-bit x86 programs (no IA32 emulation)"
  elif [ ! -x "$loader" ]; then
    wine32_why="no 32-bit Wine here ($loader; package wine32:i386, which scripts/install-deps.sh installs)"
  elif ! version=$(timeout 60 "$loader" --version 2>&1) || [[ $version != wine-* ]]; then
    wine32_why="32-bit Wine does not start: $loader --version said: $(head -n 1 <<<"$version")"
  else
    wine32_where=native
    wine32_why="this machine executes 32-bit programs and 32-bit Wine starts ($version)"
  fi
}
