#!/usr/bin/env bash
# The server's command line: exit codes and messages of help and bad usage. Registration
# itself is checked by the client (user-registration, machine-unregistration).
#
#   command_line_test.sh RUN_SCRIPT PREFIX SERVER
set -uo pipefail

[ $# -eq 3 ] || { echo "usage: $0 RUN_SCRIPT PREFIX SERVER" >&2; exit 2; }
run=$1
prefix=$2
server=$3
failures=0

# expect EXIT_CODE TEXT [ARG]...: the server run with ARGs exits with EXIT_CODE and says TEXT.
expect() {
  local code=$1 text=$2
  shift 2
  local output status
  output=$("$run" "$prefix" "$server" "$@" 2>&1)
  status=$?
  if [ "$status" -ne "$code" ] || ! grep -qF -- "$text" <<<"$output"; then
    echo "FAILED: ShareProps.exe $*: expected exit $code and \"$text\", got exit $status:"
    echo "$output"
    failures=$((failures + 1))
  fi
}

expect 0 "Usage: ShareProps.exe /RegServer [/Machine]" "/?"
expect 0 "Usage:" -help
expect 2 "no action given"
expect 2 "unknown argument: /Bogus" /Bogus
expect 2 "unknown argument: RegServer" RegServer
expect 2 "no action given" /Machine
expect 2 "more than one action given" /RegServer /UnregServer
expect 2 "/Machine goes with /RegServer or /UnregServer only" /Embedding /Machine

[ "$failures" -eq 0 ] && echo "command line: all checks passed"
[ "$failures" -eq 0 ]
