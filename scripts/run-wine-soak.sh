#!/usr/bin/env bash
# The soak under Wine: Tarvolin.DLL in a process whose threads (2 by default, each with COM
# initialised by itself) ask the reference server ShareProps.exe 10,000 times each; every
# answer must be right, and the server must end once the process lets go (no reference
# leaked). Results in bench/RESULTS.md. Not part of the test run: it takes several minutes
# (Wine's cross-process calls are slow).
#
#   scripts/run-wine-soak.sh [--threads N] [--calls N]
#
# The Wine benchmark's "soak" setting (scripts/run-wine-bench.sh, whose environment it takes).
SETTINGS=soak exec "$(dirname "${BASH_SOURCE[0]}")/run-wine-bench.sh" "$@"
