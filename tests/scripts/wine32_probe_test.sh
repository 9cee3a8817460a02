#!/usr/bin/env bash
# Checks the probe that decides where the 32-bit product runs (scripts/lib/ia32.sh), and that
# the 32-bit lane (scripts/run-wine32-tests.sh) and the demo (scripts/demo.sh) go where it
# says: on this machine only when a 32-bit program runs (status 32 from the probe's program)
# and 32-bit Wine starts; the guest for a program that can't be started, one that is killed,
# one that ends otherwise, a missing loader, a loader that fails, and whenever
# TARVOLIN_WINE32_GUEST=1 asks. The program and the loader are stand-ins; the guest's scripts
# in a copy of the tree are too, so nothing boots.
#
#   wine32_probe_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"
# shellcheck source=scripts/lib/ia32.sh
source "$source_dir/scripts/lib/ia32.sh"

bin=$work/bin
mkdir -p "$bin"
stand_in() { printf '#!/bin/sh\n%s\n' "$2" >"$bin/$1" && chmod +x "$bin/$1"; }
stand_in runs 'exit 32'
stand_in ends 'exit 0'
stand_in killed 'kill -SEGV $$'
printf '\177ELF\002garbage' >"$bin/refused" && chmod +x "$bin/refused"
stand_in wine 'echo "wine-8.0 (Debian 8.0~repack-4)"'
stand_in broken-wine 'echo "wine: could not load ntdll.so: cannot open shared object file" >&2; exit 1'

# Each case: its name, the 32-bit program, the loader, TARVOLIN_WINE32_GUEST; where the
# product runs and what the reason must say.
while IFS='|' read -r name program loader forced where says; do
  unset wine32_where wine32_why
  TARVOLIN_IA32_PROGRAM=$bin/$program TARVOLIN_WINE32_LOADER=$bin/$loader \
    TARVOLIN_WINE32_GUEST=$forced tarvolin_wine32_probe
  [ "${wine32_where:-}" = "$where" ] || fail "$name: chose '${wine32_where:-}', not $where"
  [[ ${wine32_why:-} == *"$says"* ]] || fail "$name: said '${wine32_why:-}', not '$says'"
done <<'CASES'
all there|runs|wine|0|native|wine-8.0 (Debian 8.0~repack-4)
forced to the guest|runs|wine|1|guest|TARVOLIN_WINE32_GUEST=1
refused by the kernel|refused|wine|0|guest|does not execute 32-bit x86 programs
killed when it runs|killed|wine|0|guest|does not execute 32-bit x86 programs
ends without its status|ends|wine|0|guest|does not execute 32-bit x86 programs
no 32-bit Wine|runs|none|0|guest|wine32:i386
32-bit Wine fails|runs|broken-wine|0|guest|could not load ntdll.so
CASES

# The probe's own program is a 32-bit x86 one: it runs wherever the 32-bit loader does.
if /usr/lib/wine/wine --version >/dev/null 2>&1; then
  tarvolin_ia32_runs || fail "32-bit Wine starts here, but the probe's own program does not run"
fi

# The lane and the demo, in a copy of the tree whose guest scripts say they ran.
tree=$work/tree
mkdir -p "$tree/scripts/guest"
cp -r "$source_dir/scripts/lib" "$tree/scripts/"
cp "$source_dir/scripts/run-wine32-tests.sh" "$source_dir/scripts/demo.sh" "$tree/scripts/"
for script in run-wine32-tests.sh demo32.sh; do
  printf '#!/bin/sh\necho "the guest ran %s $*"\n' "$script" >"$tree/scripts/guest/$script"
  chmod +x "$tree/scripts/guest/$script"
done
# A win32 build whose one wine32 test says it ran.
build=$work/win32
mkdir -p "$build/bin" && : >"$build/bin/Tarvolin.DLL"
cat >"$build/CTestTestfile.cmake" <<'CTEST'
add_test(stand_in.wine32 "echo" "the wine32 test ran here")
set_tests_properties(stand_in.wine32 PROPERTIES LABELS "wine32")
CTEST
lane() {
  TARVOLIN_IA32_PROGRAM=$bin/$1 TARVOLIN_WINE32_LOADER=$bin/wine TARVOLIN_WINE32_GUEST=$2 \
    TARVOLIN_WIN32_BUILD=$build bash "$tree/scripts/run-wine32-tests.sh" -V 2>&1
}
out=$(lane runs 0)
[[ $out == "The 32-bit lane runs on this machine: "* ]] || fail "the lane's first line: $out"
[[ $out == *"the wine32 test ran here"* ]] || fail "the lane ran no wine32 test here: $out"
out=$(lane refused 0)
[[ $(head -n 1 <<<"$out") == "The 32-bit lane runs in the emulated i386 guest: this kernel"* ]] ||
  fail "the lane on a kernel without 32-bit code said: $out"
[ "$(tail -n 1 <<<"$out")" = "the guest ran run-wine32-tests.sh -V" ] ||
  fail "the lane went not to the guest with its arguments: $out"
out=$(lane runs 1)
[[ $out == *"TARVOLIN_WINE32_GUEST=1"*"the guest ran run-wine32-tests.sh"* ]] ||
  fail "the switch did not send the lane to the guest: $out"

out=$(TARVOLIN_IA32_PROGRAM=$bin/refused bash "$tree/scripts/demo.sh" 2>&1)
[[ $out == "demo: the 32-bit product in the emulated i386 guest: this kernel"*"the guest ran demo32.sh"* ]] ||
  fail "the demo on a kernel without 32-bit code: $out"
TARVOLIN_IA32_PROGRAM=$bin/runs bash "$tree/scripts/demo.sh" --bogus >"$work/bogus.out" 2>&1
[ $? -eq 2 ] || fail "the demo took an unknown option: $(cat "$work/bogus.out")"

passed_when_none_failed "the probe sends the 32-bit product here only where it can run, else to the guest"
