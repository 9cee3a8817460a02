#!/usr/bin/env bash
# Every test on every build: native unit tests (plain, under ASan/UBSan, the soak under
# TSan), checks of the built modules, the tests under Wine (the win32 build's and the ARM64
# build's each in its emulated guest, scripts/guest/), and a bounded fuzzing run. Installs what
# is missing first.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck source=scripts/lib/build.sh
source scripts/lib/build.sh

scripts/install-deps.sh || exit 1

# The guests of the 32-bit and the arm64 lanes build beside the project's builds (minutes the
# first time, nothing while their inputs are unchanged).
guest_log=build/logs/guest.log
guest_arm64_log=build/logs/guest-arm64.log
mkdir -p build/logs
scripts/guest/build-guest.sh >"$guest_log" 2>&1 &
guest_job=$!
TARVOLIN_GUEST_ARCH=arm64 scripts/guest/build-guest.sh >"$guest_arm64_log" 2>&1 &
guest_arm64_job=$!
# So does the C++ runtime for ARM64 that the winarm64 build's C++ programs link, found by its
# configure once built (a minute or a few the first time, kept beside the guests).
runtime_arm64_log=build/logs/arm64-runtime.log
TARVOLIN_ARM64_RUNTIME_JOBS=2 scripts/toolchain/build-arm64-runtime.sh >"$runtime_arm64_log" 2>&1 &
runtime_arm64_job=$!

presets=(native native-sanitize native-tsan win32 win64 winarm64)
passed=0
failed=0
broken=()

# Adds the counts of a ctest summary line ("N% tests passed, F tests failed out of T") in the
# given output; fails when there is none.
count_tests() {
  local summary
  summary=$(echo "$1" | grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' | tail -n 1)
  [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]] || return 1
  failed=$((failed + BASH_REMATCH[1]))
  passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
}

# A guest lane, once its guest is built (background job JOB, its log LOG): each of its tests
# counts, and a lane that reports no count counts as one failure.
run_guest_lane() {
  local name=$1 job=$2 log=$3
  shift 3
  if ! wait "$job"; then
    tail -n 40 "$log"
    failed=$((failed + 1))
    broken+=("$name (building the guest)")
    return
  fi
  local output status
  output=$("$@" 2>&1)
  status=$?
  echo "$output" | grep -vE '^\s*passed ' || true
  count_tests "$output" || failed=$((failed + 1))
  [ $status -eq 0 ] || broken+=("$name")
}

for preset in "${presets[@]}"; do
  if [ "$preset" = winarm64 ] && ! wait "$runtime_arm64_job"; then
    # The rest of the build goes on without the lane's C++ programs.
    tail -n 40 "$runtime_arm64_log"
    failed=$((failed + 1))
    broken+=("winarm64 (building the C++ runtime for ARM64)")
  fi
  echo "=== ${preset}: configure and build"
  if ! tarvolin_build_preset "$preset"; then
    broken+=("$preset (build)")
    continue
  fi

  echo "=== ${preset}: test"
  output=$(ctest --preset "$preset" --timeout 600 2>&1)
  status=$?
  echo "$output" | grep -vE '^\s*(Start |[0-9]+/[0-9]+ Test .* Passed )' || true
  count_tests "$output" || true
  [ $status -eq 0 ] || broken+=("$preset")
done

# The win32 build's Wine tests, in the i386 guest.
echo "=== wine32: the win32 build under 32-bit Wine, in the guest"
run_guest_lane wine32 "$guest_job" "$guest_log" scripts/guest/run-wine32-tests.sh

# The ARM64 build's Wine tests (the real ARM64 Tarvolin.DLL), in the arm64 guest.
echo "=== winarm64: the ARM64 build under Wine arm64, in the arm64 guest"
run_guest_lane winarm64 "$guest_arm64_job" "$guest_arm64_log" \
  env TARVOLIN_WINARM64_BUILD=build/winarm64 scripts/guest/run-wine-arm64-tests.sh

# Each counts as one test: the native suite under valgrind memcheck, and a bounded fuzzing run.
run_step() {
  local label=$1
  shift
  echo "=== ${label}"
  if "$@"; then
    passed=$((passed + 1))
  else
    failed=$((failed + 1))
    broken+=("$label")
  fi
}
run_step "valgrind memcheck" scripts/run-valgrind.sh
run_step "fuzz, ${FUZZ_SECONDS:-60} s from the seed corpus" scripts/run-fuzz.sh

echo
if [ ${#broken[@]} -ne 0 ]; then
  echo "Failing: ${broken[*]}"
fi
echo "${passed} passed, ${failed} failed"
[ ${#broken[@]} -eq 0 ]
