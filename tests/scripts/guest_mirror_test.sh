#!/usr/bin/env bash
# Checks where the guest's packages come from (scripts/guest/mirror.sh, build-guest.sh): the
# machine's apt sources in either format or TARVOLIN_GUEST_MIRROR, never an address of the
# project's own; with none the build stops before fetching, says where it looked and how to
# set one; the address never reaches the build's output. mmdebstrap is a stand-in here that
# fails at once, so nothing is fetched.
#
#   guest_mirror_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"
# shellcheck source=scripts/guest/mirror.sh
source "$source_dir/scripts/guest/mirror.sh"
unset TARVOLIN_GUEST_MIRROR

# A sources folder with the given files (name, content, name, content, ...).
make_sources() {
  local dir=$work/$1
  shift
  mkdir -p "$dir/sources.list.d"
  while [ $# -ge 2 ]; do
    printf '%s\n' "$2" >"$dir/$1"
    shift 2
  done
  printf '%s' "$dir"
}

# What the lookup answers for each kind of sources folder. The hosts are reserved names
# (.example) that no package host has.
mirror=mirror.example one=one.example
deb822=$(make_sources deb822 sources.list.d/debian.sources "Types: deb
# http://old.$mirror/debian
URIs: http://$mirror/debian
Suites: bookworm")
one_line=$(make_sources one-line sources.list "deb [arch=amd64] https://$one/debian bookworm main")
security_only=$(make_sources security-only sources.list.d/security.list \
  "deb http://$mirror/debian-security bookworm-security main")
commented=$(make_sources commented sources.list "# deb http://$mirror/debian bookworm main")
empty=$(make_sources empty)
while read -r dir expected; do
  got=$(tarvolin_guest_mirror "$dir" 2>/dev/null)
  [ "$got" = "$expected" ] || fail "$(basename "$dir"): answered '$got', expected '$expected'"
done <<CASES
$deb822 http://$mirror/debian
$one_line https://$one/debian
CASES
for dir in "$security_only" "$commented" "$empty"; do
  if got=$(tarvolin_guest_mirror "$dir" 2>/dev/null); then
    fail "$(basename "$dir"): found a mirror: '$got'"
  fi
done
got=$(TARVOLIN_GUEST_MIRROR=file:///srv/debian tarvolin_guest_mirror "$empty")
[ "$got" = file:///srv/debian ] || fail "TARVOLIN_GUEST_MIRROR was not taken: '$got'"

# A stand-in mmdebstrap that names the mirror it was given in its log and fails.
mkdir -p "$work/bin"
cat >"$work/bin/mmdebstrap" <<'FAKE'
#!/bin/sh
for last; do :; done
echo "E: cannot reach $last/dists/bookworm/InRelease"
exit 1
FAKE
chmod +x "$work/bin/mmdebstrap"
build() {
  PATH=$work/bin:$PATH TARVOLIN_GUEST_DIR=$work/guest/$1 TARVOLIN_APT_DIR=$2 \
    bash "$source_dir/scripts/guest/build-guest.sh" >"$work/$1.out" 2>&1
}

# No mirror: exit 2, before fetching, with where it looked and how to set one.
build none "$empty"
status=$?
[ "$status" -eq 2 ] || fail "without a mirror the build exited $status, not 2"
grep -qF "$empty/sources.list.d/*.sources" "$work/none.out" || fail "the message says not where it looked"
grep -qF TARVOLIN_GUEST_MIRROR "$work/none.out" || fail "the message says not how to set a mirror"
[ -z "$(ls "$work/guest/none")" ] || fail "the build without a mirror began a guest"

# A mirror: the stand-in fails; the output names no address.
build some "$deb822"
status=$?
[ "$status" -eq 1 ] || fail "a failing fetch exited $status, not 1"
grep -qF "the machine's Debian mirror" "$work/some.out" || fail "the output doesn't say where from"
grep -qF "cannot reach <the machine's Debian mirror>/dists" "$work/some.out" ||
  fail "the log's tail is not in the output"
if grep -qF "$mirror" "$work/some.out"; then
  fail "the output names the mirror's address"
fi

passed_when_none_failed "the guest's mirror is the machine's, and stays out of the output"
