# Sourced by the script tests, each run as `bash TEST.sh SOURCE_DIR WORK_DIR`: sets source_dir
# and a fresh, empty work folder, counts failures, and ends with the verdict.
# shellcheck shell=bash

source_dir=$1 work=$2
rm -rf "$work" && mkdir -p "$work"
failures=0

fail() {
  echo "FAIL: $1"
  failures=$((failures + 1))
}

# Says "ok: WHAT" when nothing failed; the status is the verdict.
passed_when_none_failed() {
  [ "$failures" -eq 0 ] && echo "ok: $1"
  [ "$failures" -eq 0 ]
}
