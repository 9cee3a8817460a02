# Sourced by build-guest.sh: which Debian mirror the guest's packages come from. The project
# names no package host of its own; the machine's apt sources say where its packages are.
# shellcheck shell=bash
#
#   tarvolin_guest_mirror [APT_DIR]
#
# Prints TARVOLIN_GUEST_MIRROR when it is set, else the first Debian archive (a URI whose
# path ends in /debian, the security archive left out) that the apt sources in APT_DIR
# (default /etc/apt: sources.list, sources.list.d/*.list and *.sources) name. With neither,
# says where it looked and how to set one, on standard error, and fails.
tarvolin_guest_mirror() {
  local apt_dir=${1:-/etc/apt} mirror
  if [ -n "${TARVOLIN_GUEST_MIRROR:-}" ]; then
    printf '%s\n' "$TARVOLIN_GUEST_MIRROR"
    return 0
  fi
  mirror=$(cat "$apt_dir/sources.list" "$apt_dir"/sources.list.d/*.list \
             "$apt_dir"/sources.list.d/*.sources 2>/dev/null | grep -vE '^\s*#' |
           grep -oE '(https?|file)://[^ ]*/debian/?( |$)' | head -n 1 | tr -d ' ') || true
  if [ -z "$mirror" ]; then
    cat >&2 <<MESSAGE
No Debian mirror in the machine's apt sources: looked for a URI ending in /debian in
$apt_dir/sources.list, $apt_dir/sources.list.d/*.list and $apt_dir/sources.list.d/*.sources.
Set TARVOLIN_GUEST_MIRROR to the mirror's URI (the one apt would use, ending in /debian),
or add the mirror to the apt sources.
MESSAGE
    return 1
  fi
  printf '%s\n' "$mirror"
}
