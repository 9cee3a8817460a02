#!/usr/bin/env bash
# Every test on every build: native unit tests (plain, under ASan/UBSan, the soak under
# TSan), checks of the built modules (the ARM64 one as a file only: winarm64), the tests under
# Wine (the win32 build's in the emulated guest, scripts/guest/), and a bounded fuzzing run.
# Installs what is missing first.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck source=scripts/lib/build.sh
source scripts/lib/build.sh

scripts/install-deps.sh || exit 1

# The guest of the 32-bit lane builds beside the project's builds (a few minutes the first
# time, nothing while its inputs are unchanged).
guest_log=build/logs/guest.log
mkdir -p build/logs
scripts/guest/build-guest.sh >"$guest_log" 2>&1 &
guest_job=$!

presets=(native native-sanitize native-tsan win32 win64 winarm64)
passed=0
failed=0
broken=()

for preset in "${presets[@]}"; do
  echo "=== ${preset}: configure and build"
  if ! tarvolin_build_preset "$preset"; then
    broken+=("$preset (build)")
    continue
  fi

  echo "=== ${preset}: test"
  output=$(ctest --preset "$preset" --timeout 600 2>&1)
  status=$?
  echo "$output" | grep -vE '^\s*(Start |[0-9]+/[0-9]+ Test .* Passed )' || true
  summary=$(echo "$output" | grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' | tail -n 1)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  fi
  [ $status -eq 0 ] || broken+=("$preset")
done

# The win32 build's Wine tests, in the guest: each of its tests counts.
echo "=== wine32: the win32 build under 32-bit Wine, in the guest"
if wait "$guest_job"; then
  output=$(scripts/guest/run-wine32-tests.sh 2>&1)
  status=$?
  echo "$output" | grep -vE '^\s*passed ' || true
  summary=$(echo "$output" | grep -E 'tests passed, [0-9]+ tests? failed out of [0-9]+' | tail -n 1)
  if [[ $summary =~ ([0-9]+)\ tests?\ failed\ out\ of\ ([0-9]+) ]]; then
    failed=$((failed + BASH_REMATCH[1]))
    passed=$((passed + BASH_REMATCH[2] - BASH_REMATCH[1]))
  else
    failed=$((failed + 1))
  fi
  [ $status -eq 0 ] || broken+=("wine32")
else
  tail -n 40 "$guest_log"
  failed=$((failed + 1))
  broken+=("wine32 (building the guest)")
fi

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
