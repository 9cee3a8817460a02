#!/usr/bin/env bash
# Checks scripts/lib/phase.sh as demo.sh uses it: a phase announces itself and its time,
# its command's output goes only to the log, its status is the command's, and the output is
# plain lines unless it is a terminal. The terminal cases run under script(1) for a pty.
#
#   phase_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"

# One job with two phases: one that succeeds, one that fails with status 3.
cat >"$work/job.sh" <<JOB
set -euo pipefail
PHASE_LOG=$work/job.log PHASE_TAG=job
source "$source_dir/scripts/lib/phase.sh"
phase "saying hello" bash -c 'echo hello from the phase; sleep 1.2'
status=0
phase "failing on purpose" bash -c 'echo about to fail >&2; exit 3' || status=\$?
echo "status \$status"
JOB

: >"$work/job.log"
# Times vary with the machine: N stands for any number of seconds.
seconds_as_n() {
  tr -d '\r' | sed -E 's/(done in|FAILED after) [0-9]+ s$/\1 N s/'
}
bash "$work/job.sh" >"$work/plain.out" 2>&1
plain=$(seconds_as_n <"$work/plain.out")
expected_plain=$'job: saying hello ...\njob: saying hello: done in N s\njob: failing on purpose ...\njob: failing on purpose: FAILED after N s\nstatus 3'
[ "$plain" = "$expected_plain" ] || fail "piped output was:"$'\n'"$plain"
grep -q "hello from the phase" "$work/job.log" || fail "the command's output is not in the log"
grep -q "about to fail" "$work/job.log" || fail "the command's errors are not in the log"

if command -v script >/dev/null; then
  : >"$work/job.log"
  TERM=xterm script -qec "bash $work/job.sh" /dev/null >"$work/live.out" 2>&1
  live=$(seconds_as_n <"$work/live.out")
  grep -q $'\r''job: saying hello ... [0-9]* s [|/\\-]' "$work/live.out" ||
    fail "a terminal shows no progress line"
  for line in "job: saying hello: done in N s" "job: failing on purpose: FAILED after N s" \
    "status 3"; do
    grep -qF "$line" <<<"$live" || fail "a terminal misses '$line'"
  done
  if grep -q "hello from the phase" "$work/live.out"; then
    fail "the command's output reached the terminal"
  fi

  TERM=xterm TARVOLIN_PROGRESS=0 script -qec "bash $work/job.sh" /dev/null >"$work/quiet.out" 2>&1
  [ "$(seconds_as_n <"$work/quiet.out")" = "$expected_plain" ] ||
    fail "TARVOLIN_PROGRESS=0 on a terminal was not plain"
else
  echo "no script(1): the terminal cases are left out"
fi

# A job that stops: the reason, the log's last 25 lines (of 30), the log's name, status 1.
cat >"$work/stop.sh" <<JOB
PHASE_LOG=$work/stop.log PHASE_TAG=job
source "$source_dir/scripts/lib/phase.sh"
phase_fail "the build failed"
echo "went on after phase_fail"
JOB
seq 1 30 | sed 's/^/log line /' >"$work/stop.log"
bash "$work/stop.sh" >"$work/stop.out" 2>"$work/stop.err"
stop_status=$?
[ "$stop_status" -eq 1 ] || fail "phase_fail ended with status $stop_status"
[ ! -s "$work/stop.out" ] || fail "phase_fail wrote to standard output, or the job went on"
expected_stop="job: the build failed; the last lines of its log:"$'\n'"$(seq 6 30 | sed 's/^/log line /')"$'\n'"job: the whole log is $work/stop.log"
[ "$(cat "$work/stop.err")" = "$expected_stop" ] || fail "phase_fail said:"$'\n'"$(cat "$work/stop.err")"

passed_when_none_failed "phases announce themselves, time themselves and keep to the log"
