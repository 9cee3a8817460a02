# Sourced by scripts that boot the guest in the background (boot.sh ... &) and say what it is
# doing meanwhile (demo-guest.sh, with scripts/lib/phase.sh): each step of a run is seen as it is
# reached, from the files the run leaves in its folder.
# shellcheck shell=bash
#
#   tarvolin_guest_reached RUN_DIR BOOT_PID STEP
#
# Waits until the run in RUN_DIR, whose boot.sh is the process BOOT_PID, has reached STEP:
#   started   the tree's disk is made and qemu is started (boot.sh wrote qemu.pid)
#   booted    the guest is up and its script starts (its init wrote share/booted)
#   NAME      the script's `mark NAME` (a line of share/marks)
# Status 0 when it has, 1 when the run ended without reaching it. The caller removes RUN_DIR
# before it starts boot.sh, so that nothing of an earlier run is taken for this one's.

tarvolin_guest_has() {
  case $2 in
    started) [ -f "$1/qemu.pid" ] ;;
    booted) [ -f "$1/share/booted" ] ;;
    *) grep -q "^$2 " "$1/share/marks" 2>/dev/null ;;
  esac
}

tarvolin_guest_reached() {
  local run_dir=$1 pid=$2 step=$3
  until tarvolin_guest_has "$run_dir" "$step"; do
    # Once the run has ended, what it left is all there will be.
    if ! kill -0 "$pid" 2>/dev/null; then
      tarvolin_guest_has "$run_dir" "$step"
      return
    fi
    sleep 1
  done
}
