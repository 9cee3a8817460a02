# Sourced by long jobs (scripts/demo.sh): each phase says what it does as it starts and how
# long it took, its own output goes to a log. On a terminal a running phase shows a spinner
# and its seconds on one line; anywhere else, plain lines only.
# shellcheck shell=bash
#
#   PHASE_LOG=path/to.log PHASE_TAG=demo
#   phase "building win64" cmake --build ...   # the command's status is phase's
#   phase_note "text"                          # a line in the same style
#   phase_seconds START                        # "1 min 05 s" since $SECONDS was START
#   phase_fail "text"                          # says so, shows the log's end, exits 1

: "${PHASE_LOG:?PHASE_LOG must name the log file}"
PHASE_TAG=${PHASE_TAG:-${0##*/}}
# TARVOLIN_PROGRESS=0 keeps a terminal's output plain as well.
if [ -t 1 ] && [ "${TARVOLIN_PROGRESS:-1}" != 0 ] && [ "${TERM:-dumb}" != dumb ]; then
  phase_live=1
else
  phase_live=0
fi

phase_seconds() {
  local elapsed=$((SECONDS - $1))
  if [ "$elapsed" -ge 60 ]; then
    printf '%d min %02d s' $((elapsed / 60)) $((elapsed % 60))
  else
    printf '%d s' "$elapsed"
  fi
}

phase_note() {
  printf '%s: %s\n' "$PHASE_TAG" "$1"
}

# The job stops: what failed, the last lines of the log, and where the whole log is.
phase_fail() {
  echo "$PHASE_TAG: $1; the last lines of its log:" >&2
  tail -n 25 "$PHASE_LOG" >&2
  echo "$PHASE_TAG: the whole log is $PHASE_LOG" >&2
  exit 1
}

# The spinner: a line redrawn in place while the phase runs in the foreground (so that
# Ctrl-C reaches it as usual); it ends with its phase, or with the script.
phase_spin() {
  local what=$1 start=$2 frames="|/-\\" turn=0
  while kill -0 $$ 2>/dev/null; do
    printf '\r%s: %s ... %s %s ' "$PHASE_TAG" "$what" "$(phase_seconds "$start")" \
      "${frames:turn++ % 4:1}"
    sleep 0.25
  done
}

phase() {
  local what=$1 start=$SECONDS status=0
  shift
  if [ "$phase_live" -eq 1 ]; then
    # Starting it, bash 5.2 may report a child of the phase before that it reaped already
    # ("wait_for: No record of process"): harmless, and not for the line being drawn.
    {
      phase_spin "$what" "$start" &
    } 2>/dev/null
    local spinner=$!
    "$@" >>"$PHASE_LOG" 2>&1 || status=$?
    kill "$spinner" 2>/dev/null || true
    wait "$spinner" 2>/dev/null || true
    printf '\r\033[K'
  else
    phase_note "$what ..."
    "$@" >>"$PHASE_LOG" 2>&1 || status=$?
  fi
  if [ "$status" -eq 0 ]; then
    phase_note "$what: done in $(phase_seconds "$start")"
  else
    phase_note "$what: FAILED after $(phase_seconds "$start")"
  fi
  return "$status"
}
