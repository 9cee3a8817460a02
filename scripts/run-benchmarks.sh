#!/usr/bin/env bash
# Benchmarks, natively: GetConnectionProperty against the bare platform sequence on the same
# scripted component, and two threads against one (bench/lookup_bench.cpp). Not part of the
# tests. Prints Google Benchmark's table and the ratios, then, when valgrind is installed, the
# instructions per call under callgrind, which don't depend on what else the machine is doing.
# Figures are recorded in bench/RESULTS.md.
# Environment: BUILD_DIR (default build/native), REPETITIONS (default 5); arguments go to the
# benchmark (e.g. --benchmark_filter=StringAnswer).
set -uo pipefail
cd "$(dirname "${BASH_SOURCE[0]}")/.." || exit 1
# shellcheck source=scripts/lib/build.sh
source scripts/lib/build.sh
build=${BUILD_DIR:-build/native}
repetitions=${REPETITIONS:-5}

tarvolin_build_preset --dir "$build" native tarvolin_lookup_bench || exit 1
bench="$build/bench/tarvolin_lookup_bench"

echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
"$bench" --benchmark_repetitions="$repetitions" --benchmark_enable_random_interleaving=true \
  --benchmark_min_time=0.2 "$@" || exit 1

if command -v valgrind >/dev/null; then
  echo
  echo "Instructions per call (callgrind, 2000 calls per case and side):"
  out=$(mktemp -d)
  trap 'rm -rf "$out"' EXIT
  valgrind --tool=callgrind --callgrind-out-file="$out/callgrind.%p" "$bench" \
    --instructions=2000 >/dev/null 2>&1 || exit 1
  python3 - "$out" 2000 <<'PYTHON'
import glob, re, sys
directory, calls = sys.argv[1], int(sys.argv[2])
counts = {}  # in the order of the dumps: Library/<case>, Bare/<case>, ...
dumps = glob.glob(directory + "/callgrind.*.*")
for path in sorted(dumps, key=lambda path: int(path.rsplit(".", 1)[1])):
    text = open(path).read()
    label = re.search(r"^desc: Trigger: Client Request: (\S+)", text, re.M)
    total = re.search(r"^totals: (\d+)", text, re.M)
    if label and total:
        counts[label.group(1)] = int(total.group(1)) / calls
print(f"  {'case':20} {'library':>10} {'bare':>10} {'ratio':>8}")
for name in dict.fromkeys(key.split("/", 1)[1] for key in counts):
    library, bare = counts.get("Library/" + name), counts.get("Bare/" + name)
    if library and bare:
        print(f"  {name:20} {library:10.0f} {bare:10.0f} {library / bare:8.3f}")
PYTHON
fi
