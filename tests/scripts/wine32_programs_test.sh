#!/usr/bin/env bash
# Checks that the 32-bit lane (scripts/guest/run-wine32-tests.sh) names, before anything
# boots, each program that a selected wine32 test runs and the build lacks, with how to make
# it, and stops. The build is a stand-in: a CTestTestfile.cmake written here. Past the check
# the lane would build the guest: here no mirror is known and mmdebstrap is a stand-in that
# fails at once, so nothing is fetched and the lane ends at that step.
#
#   wine32_programs_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"

build=$work/build
mkdir -p "$build/bin" "$work/apt/sources.list.d" "$work/stand-ins"
: >"$build/bin/Tarvolin.DLL"
: >"$build/bin/present.exe"
cat >"$build/CTestTestfile.cmake" <<TESTS
add_test(wine.present "/bin/true")
set_tests_properties(wine.present PROPERTIES LABELS "wine32" REQUIRED_FILES "$build/bin/present.exe")
add_test(wine.absent "/bin/true")
set_tests_properties(wine.absent PROPERTIES LABELS "wine32" REQUIRED_FILES "$build/bin/present.exe;$build/bin/absent.exe")
add_test(wine.script "/bin/true")
set_tests_properties(wine.script PROPERTIES LABELS "wine32")
add_test(artifacts.absent "/bin/true")
set_tests_properties(artifacts.absent PROPERTIES LABELS "artifacts" REQUIRED_FILES "$build/bin/other.exe")
TESTS
cat >"$work/stand-ins/mmdebstrap" <<'FAKE'
#!/bin/sh
echo "E: the test's stand-in fetches nothing"
exit 1
FAKE
chmod +x "$work/stand-ins/mmdebstrap"

lane() {
  local name=$1
  shift
  (
    unset TARVOLIN_GUEST_MIRROR
    PATH=$work/stand-ins:$PATH TARVOLIN_WIN32_BUILD=$build TARVOLIN_GUEST_DIR=$work/guest \
      TARVOLIN_APT_DIR=$work/apt bash "$source_dir/scripts/guest/run-wine32-tests.sh" "$@"
  ) >"$work/$name.out" 2>&1
}

# Each case: its name, the lane's arguments, and what it must say: "missing" when it stops
# at the check naming wine.absent's program, "passes" when it goes on to the guest.
while read -r name expected arguments; do
  # shellcheck disable=SC2086  # the arguments are words
  lane "$name" $arguments
  status=$?
  out=$work/$name.out
  before=$failures
  if [ "$expected" = missing ]; then
    [ "$status" -eq 1 ] || fail "$name: exited $status, not 1"
    grep -qF "wine.absent runs $build/bin/absent.exe" "$out" ||
      fail "$name: the missing program and its test are not named"
    grep -qF "cmake --build $build" "$out" || fail "$name: it says not how to make it"
    if grep -q "present.exe\|other.exe\|wine.script" "$out"; then
      fail "$name: a program that is there, or a test of another label, was named"
    fi
    if grep -q "Building the guest\|building the guest" "$out"; then
      fail "$name: it went on to the guest"
    fi
  else
    grep -qF "building the guest failed" "$out" || fail "$name: it did not go on to the guest"
    if grep -q "lacks\|absent.exe" "$out"; then
      fail "$name: a program was reported missing"
    fi
  fi
  [ "$failures" -eq "$before" ] || { echo "--- output of $name:"; cat "$out"; }
done <<'CASES'
every-test missing
only-absent missing -R wine.absent
absent-excluded passes -E wine.absent
only-present passes -R wine.present
CASES

passed_when_none_failed "the lane names the programs its tests lack, before it boots"
