#!/usr/bin/env bash
# Checks scripts/guest/follow.sh as demo32.sh uses it with scripts/lib/phase.sh: each step of
# a guest's run is a phase that ends when the run reaches it, and fails (without waiting on)
# when the run ends without reaching it. The run is a stand-in for boot.sh that leaves the
# same files in its folder, a moment apart.
#
#   guest_steps_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"

# A job that starts a stand-in run reaching RUN_STEPS, then follows FOLLOWED as phases, as far
# as the first that fails.
cat >"$work/job.sh" <<'JOB'
set -uo pipefail
source_dir=$1 run_dir=$2 log=$3 run_steps=$4 followed=$5
PHASE_LOG=$log PHASE_TAG=demo
source "$source_dir/scripts/lib/phase.sh"
source "$source_dir/scripts/guest/follow.sh"
rm -rf "$run_dir"
(
  sleep 0.3
  mkdir -p "$run_dir/share"
  for step in $run_steps; do
    case $step in
      started) echo $$ >"$run_dir/qemu.pid" ;;
      booted) date +%s >"$run_dir/share/booted" ;;
      *) echo "$step $(date +%s)" >>"$run_dir/share/marks" ;;
    esac
    sleep 0.3
  done
) &
run=$!
for step in $followed; do
  phase "$step" tarvolin_guest_reached "$run_dir" "$run" "$step" || break
done
wait "$run"
JOB

# Each case: its name, the steps the run reaches, the steps followed and how each phase ends.
while IFS='|' read -r name run_steps followed outcomes; do
  : >"$work/$name.log"
  TARVOLIN_PROGRESS=0 timeout 30 bash "$work/job.sh" "$source_dir" "$work/$name" \
    "$work/$name.log" "$run_steps" "$followed" >"$work/$name.out" 2>&1
  status=$?
  [ "$status" -ne 124 ] || fail "$name: still waiting after 30 s"
  expected=
  for outcome in $outcomes; do
    step=${outcome%:*}
    case ${outcome#*:} in
      done) expected+="demo: $step ..."$'\n'"demo: $step: done in N s"$'\n' ;;
      failed) expected+="demo: $step ..."$'\n'"demo: $step: FAILED after N s"$'\n' ;;
    esac
  done
  got=$(sed -E 's/(done in|FAILED after) [0-9]+ s$/\1 N s/' "$work/$name.out")
  [ "$got" = "${expected%$'\n'}" ] || fail "$name: printed"$'\n'"$got"$'\n'"expected"$'\n'"${expected%$'\n'}"
done <<'CASES'
whole run|started booted prefix register demo|started booted prefix register demo|started:done booted:done prefix:done register:done demo:done
ends after booting|started booted|started booted prefix register|started:done booted:done prefix:failed
never starts||started booted|started:failed
a mark that only begins like the step|started booted prefix-down|started booted prefix|started:done booted:done prefix:failed
steps passed while not followed|started booted prefix register demo|started demo|started:done demo:done
CASES

passed_when_none_failed "the guest's steps are phases that end when the run reaches them"
