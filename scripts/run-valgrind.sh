#!/usr/bin/env bash
# The native test suite under valgrind memcheck: every test program that ctest knows for the
# native build, run once each; any memory error or leak fails the run.
# Environment: BUILD_DIR (default build/native). The soak runs with fewer calls here
# (TARVOLIN_SOAK_CALLS, default 2000): valgrind runs one thread at a time, some fifty times
# slower, and the full soak is the TSan preset's job.
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck source=scripts/lib/build.sh
source scripts/lib/build.sh
build=${BUILD_DIR:-build/native}
export TARVOLIN_SOAK_CALLS=${TARVOLIN_SOAK_CALLS:-2000}

command -v valgrind >/dev/null || { echo "valgrind is not installed" >&2; exit 1; }
tarvolin_build_preset --dir "$build" native || exit 1

# The programs this build made; tests run by an interpreter (the scripts' shell tests) are no
# C++ code of ours.
mapfile -t programs < <(ctest --test-dir "$build" --show-only=json-v1 | python3 -c '
import json, os, sys
built = os.path.realpath(sys.argv[1]) + os.sep
tests = json.load(sys.stdin)["tests"]
for program in sorted({t["command"][0] for t in tests if "command" in t}):
    if os.path.realpath(program).startswith(built):
        print(program)' "$build")
[ ${#programs[@]} -gt 0 ] || { echo "no test programs found in $build" >&2; exit 1; }

failed=()
for program in "${programs[@]}"; do
  echo "=== valgrind ${program#"$PWD"/}"
  # The test programs bring their own counting operator new: valgrind must leave it be (it
  # still sees every block, through the malloc underneath).
  if ! valgrind --quiet --error-exitcode=1 --leak-check=full --track-origins=yes \
       --soname-synonyms=somalloc=nouserintercepts \
       "$program" --gtest_brief=1; then
    failed+=("$(basename "$program")")
  fi
done

echo
if [ ${#failed[@]} -ne 0 ]; then
  echo "valgrind found errors in: ${failed[*]}"
  exit 1
fi
echo "valgrind: ${#programs[@]} test programs clean"
