#!/usr/bin/env bash
# The lookup fuzzer for a bounded time: builds the fuzz preset (clang, libFuzzer, ASan, UBSan),
# runs it from the seed corpus in fuzz/corpus, and fails on any crash, leak, sanitizer report
# or wrong answer. New inputs go to a scratch directory, not into the repository; inputs that
# fail are kept in $BUILD_DIR/fuzz-artifacts/.
# Environment: FUZZ_SECONDS (default 60), BUILD_DIR (default build/fuzz).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck source=scripts/lib/build.sh
source scripts/lib/build.sh
seconds=${FUZZ_SECONDS:-60}
build=${BUILD_DIR:-build/fuzz}

tarvolin_build_preset --dir "$build" fuzz tarvolin_lookup_fuzzer || exit 1

artifacts="$build/fuzz-artifacts"
scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
mkdir -p "$artifacts"
"$build/fuzz/tarvolin_lookup_fuzzer" -max_total_time="$seconds" -timeout=10 \
  -print_final_stats=1 -artifact_prefix="$artifacts/" "$scratch" fuzz/corpus 2>&1 |
  grep -vE '^#[0-9]+\s+(NEW|REDUCE|pulse)'
status=${PIPESTATUS[0]}
if [ "$status" -ne 0 ]; then
  echo "the fuzzer failed (exit $status); the input is in $artifacts/"
  exit 1
fi
echo "fuzzing: ${seconds}s, no failure"
