#!/usr/bin/env bash
# Every test on every build: native unit tests (plain, under ASan/UBSan, the soak under
# TSan), checks of the built modules, the tests under Wine (the win32 build's under 32-bit
# Wine on this machine where it executes 32-bit code, else in the emulated i386 guest, and a
# few of them in the guest either way; both x86 builds' under Wine 10 too, in the wine10
# root; the ARM64 build's in its emulated guest; scripts/guest/), and a bounded fuzzing run.
# Installs what is missing first.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck source=scripts/lib/build.sh
source scripts/lib/build.sh
# shellcheck source=scripts/lib/ia32.sh
source scripts/lib/ia32.sh

scripts/install-deps.sh || exit 1

# The guests of the 32-bit and the arm64 lanes and the wine10 root build beside the project's
# builds (minutes the first time, nothing while their inputs are unchanged). The i386 guest is
# built even where the 32-bit lane runs here: a few of its tests run there every time.
guest_log=build/logs/guest.log
guest_arm64_log=build/logs/guest-arm64.log
wine10_log=build/logs/wine10-root.log
mkdir -p build/logs
scripts/guest/build-guest.sh >"$guest_log" 2>&1 &
guest_job=$!
TARVOLIN_GUEST_ARCH=arm64 scripts/guest/build-guest.sh >"$guest_arm64_log" 2>&1 &
guest_arm64_job=$!
TARVOLIN_GUEST_ARCH=wine10 scripts/guest/build-guest.sh >"$wine10_log" 2>&1 &
wine10_job=$!
# So does the C and C++ runtime for ARM64 that the winarm64 toolchain links its programs with
# (cmake/toolchains/mingw-aarch64.cmake) (a minute or a few the first time, kept beside the guests).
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

# A lane of Wine tests, once what it runs in is built (background job JOB, its log LOG; none
# for a lane on this machine: -): each of its tests counts, and a lane that reports no count
# counts as one failure.
run_guest_lane() {
  local name=$1 job=$2 log=$3 started=$SECONDS
  shift 3
  if [ "$job" != - ] && ! wait "$job"; then
    tail -n 40 "$log"
    failed=$((failed + 1))
    broken+=("$name (building the guest)")
    return
  fi
  local output status
  output=$("$@" 2>&1)
  status=$?
  echo "$output" | grep -vE '^\s*(passed |Start |[0-9]+/[0-9]+ Test .* Passed )' || true
  count_tests "$output" || failed=$((failed + 1))
  [ $status -eq 0 ] || broken+=("$name")
  echo "--- $name: $((SECONDS - started)) s"
}

for preset in "${presets[@]}"; do
  if [ "$preset" = winarm64 ] && ! wait "$runtime_arm64_job"; then
    # The toolchain links every ARM64 program with it: no winarm64 build without it.
    tail -n 40 "$runtime_arm64_log"
    failed=$((failed + 1))
    broken+=("winarm64 (building the C++ runtime for ARM64)")
    continue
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

# The win32 build's Wine tests under 32-bit Wine: on this machine where the probe finds that
# it can (scripts/lib/ia32.sh), else in the i386 guest; TARVOLIN_WINE32_GUEST=1 picks the guest.
tarvolin_wine32_probe
echo "=== wine32: the win32 build under 32-bit Wine, $([ "$wine32_where" = native ] &&
  echo "on this machine" || echo "in the guest"): $wine32_why"
if [ "$wine32_where" = native ]; then
  run_guest_lane wine32 - - scripts/run-wine32-tests.sh
  # The guest stays proven for a machine without 32-bit code: the lookup's tables and the
  # fault frame's cases there too.
  echo "=== wine32 in the guest: the host program's tables and the fault frame's cases"
  run_guest_lane "wine32 in the guest" "$guest_job" "$guest_log" \
    env TARVOLIN_WINE32_GUEST=1 scripts/run-wine32-tests.sh -R '^wine\.(host|contained_call)$'
else
  run_guest_lane wine32 "$guest_job" "$guest_log" scripts/run-wine32-tests.sh
fi

# Both x86 builds' Wine tests under Wine 10 as well, in the wine10 root; its 32-bit Wine too
# needs a machine that executes 32-bit code.
echo "=== wine, under Wine 10: the win64 build, in the wine10 root"
run_guest_lane "wine under Wine 10" "$wine10_job" "$wine10_log" scripts/guest/run-wine10-tests.sh win64
if tarvolin_ia32_runs; then
  echo "=== wine32, under Wine 10: the win32 build, in the wine10 root"
  run_guest_lane "wine32 under Wine 10" - - scripts/guest/run-wine10-tests.sh win32
else
  echo "=== wine32, under Wine 10: not run, this kernel does not execute 32-bit x86 programs"
fi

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
