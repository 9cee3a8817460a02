#!/usr/bin/env bash
# Checks that each guest lane (scripts/guest/run-wine32-tests.sh, run-wine-arm64-tests.sh)
# names, before anything boots, each program that a selected test of its label runs and the
# build lacks, with how to make it, and stops; and that it refuses a folder that is not its
# build. The builds are stand-ins: a CTestTestfile.cmake written here. Past the check the
# lane would build the guest: here no mirror is known and mmdebstrap is a stand-in that fails
# at once, so nothing is fetched and the lane ends at that step.
#
#   guest_lane_programs_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"

mkdir -p "$work/apt/sources.list.d" "$work/stand-ins"
cat >"$work/stand-ins/mmdebstrap" <<'FAKE'
#!/bin/sh
echo "E: the test's stand-in fetches nothing"
exit 1
FAKE
chmod +x "$work/stand-ins/mmdebstrap"

# A stand-in build of LABEL's lane in DIR: tests of its label, one of which lacks its program,
# and tests of other labels (OTHER, the other lane's, among them) that lack theirs.
make_build() {
  local build=$1 label=$2 other=$3
  mkdir -p "$build/bin"
  : >"$build/bin/present.exe"
  cat >"$build/CTestTestfile.cmake" <<TESTS
add_test(wine.present "/bin/true")
set_tests_properties(wine.present PROPERTIES LABELS "$label" REQUIRED_FILES "$build/bin/present.exe")
add_test(wine.absent "/bin/true")
set_tests_properties(wine.absent PROPERTIES LABELS "$label" REQUIRED_FILES "$build/bin/present.exe;$build/bin/absent.exe")
add_test(wine.script "/bin/true")
set_tests_properties(wine.script PROPERTIES LABELS "$label")
add_test(artifacts.absent "/bin/true")
set_tests_properties(artifacts.absent PROPERTIES LABELS "artifacts" REQUIRED_FILES "$build/bin/other.exe")
add_test(other_lane.absent "/bin/true")
set_tests_properties(other_lane.absent PROPERTIES LABELS "$other" REQUIRED_FILES "$build/bin/other.exe")
TESTS
}

# Each lane: its name, its script, the variable naming its build, the other lane's label,
# and what its build must hold beyond the tests (the 32-bit lane: the product).
while read -r label runner build_variable other product; do
  build=$work/$label/build
  make_build "$build" "$label" "$other"
  [ "$product" = - ] || : >"$build/$product"

  lane() {
    local name=$1
    shift
    (
      unset TARVOLIN_GUEST_MIRROR TARVOLIN_GUEST_ARCH
      export "$build_variable=$lane_build"
      PATH=$work/stand-ins:$PATH TARVOLIN_GUEST_DIR=$work/guest TARVOLIN_APT_DIR=$work/apt \
        bash "$source_dir/scripts/guest/$runner" "$@"
    ) >"$work/$label/$name.out" 2>&1
  }

  # Each case: its name, the lane's arguments, and what it must say: "missing" when it stops
  # at the check naming wine.absent's program, "passes" when it goes on to the guest.
  lane_build=$build
  while read -r name expected arguments; do
    # shellcheck disable=SC2086  # the arguments are words
    lane "$name" $arguments
    status=$?
    out=$work/$label/$name.out
    before=$failures
    if [ "$expected" = missing ]; then
      [ "$status" -eq 1 ] || fail "$label $name: exited $status, not 1"
      grep -qF "wine.absent runs $build/bin/absent.exe" "$out" ||
        fail "$label $name: the missing program and its test are not named"
      grep -qF "cmake --build $build" "$out" || fail "$label $name: it says not how to make it"
      if grep -q "present.exe\|other.exe\|wine.script" "$out"; then
        fail "$label $name: a program that is there, or a test of another label, was named"
      fi
      if grep -q "Building the guest\|building the guest" "$out"; then
        fail "$label $name: it went on to the guest"
      fi
    else
      grep -qF "building the guest failed" "$out" || fail "$label $name: it did not go on to the guest"
      if grep -q "lacks\|absent.exe" "$out"; then
        fail "$label $name: a program was reported missing"
      fi
    fi
    [ "$failures" -eq "$before" ] || { echo "--- output of $label $name:"; cat "$out"; }
  done <<'CASES'
every-test missing
only-absent missing -R wine.absent
absent-excluded passes -E wine.absent
only-present passes -R wine.present
CASES

  # A folder that is not the lane's build stops it before the guest, saying how to make one:
  # one with no tests, and (the 32-bit lane) one whose product is missing.
  not_builds=("$work/$label/empty")
  mkdir -p "$work/$label/empty"
  if [ "$product" != - ]; then
    make_build "$work/$label/no-product" "$label" "$other"
    not_builds+=("$work/$label/no-product")
  fi
  for lane_build in "${not_builds[@]}"; do
    name=not-a-build-${lane_build##*/}
    lane "$name"
    status=$?
    out=$work/$label/$name.out
    [ "$status" -eq 1 ] || fail "$label $name: exited $status, not 1"
    grep -qF "build in $lane_build: cmake " "$out" || fail "$label $name: it says not how to build"
    if grep -q "Building the guest\|building the guest" "$out"; then
      fail "$label $name: it went on to the guest"
    fi
  done
done <<'LANES'
wine32 run-wine32-tests.sh TARVOLIN_WIN32_BUILD winarm64 bin/Tarvolin.DLL
winarm64 run-wine-arm64-tests.sh TARVOLIN_WINARM64_BUILD wine32 -
LANES

passed_when_none_failed "each lane names the programs its tests lack, before it boots"
