#!/usr/bin/env bash
# Checks where scripts/toolchain/build-arm64-runtime.sh keeps the runtime and when it builds
# one: the folder is arm64-runtime-<key> in TARVOLIN_ARM64_RUNTIME_DIR, else beside the guests
# (TARVOLIN_GUEST_DIR); the key changes with each package it builds from and with the script,
# and with nothing else; a complete runtime there is reused (its path printed, nothing fetched
# or built). dpkg-query is a stand-in that answers the versions; apt is never reached (a
# stand-in that fails says so).
#
#   arm64_runtime_test.sh SOURCE_DIR WORK_DIR
set -uo pipefail

# shellcheck source=tests/scripts/script_test.sh
source "$(dirname "${BASH_SOURCE[0]}")/script_test.sh"

# A copy of the scripts: the key is made from the tree's own script, changed here.
tree=$work/tree
mkdir -p "$tree/scripts"
cp -r "$source_dir/scripts/guest" "$source_dir/scripts/toolchain" "$tree/scripts/"
script=$tree/scripts/toolchain/build-arm64-runtime.sh

stand_ins=$work/bin
mkdir -p "$stand_ins"
cat >"$stand_ins/dpkg-query" <<'STAND_IN'
#!/bin/sh
# dpkg-query -W -f '${Version}' PACKAGE: the version the test set for PACKAGE.
for last; do :; done
case $last in
  clang-19) printf '%s' "$CLANG_VERSION" ;;
  lld-19) printf '%s' "$LLD_VERSION" ;;
  mingw-w64-common) printf '%s' "$MINGW_VERSION" ;;
  *) exit 1 ;;
esac
STAND_IN
for tool in apt-get dpkg-source cmake make; do
  printf '#!/bin/sh\necho "%s was called" >&2\nexit 1\n' "$tool" >"$stand_ins/$tool"
done
chmod +x "$stand_ins"/*

# The caller's own folders (CI sets them) must not reach the script.
unset TARVOLIN_ARM64_RUNTIME_DIR TARVOLIN_ARM64_RUNTIME_JOBS TARVOLIN_GUEST_DIR
export CLANG_VERSION=1:19.1.7-3 LLD_VERSION=1:19.1.7-3 MINGW_VERSION=10.0.0-3
runtime_path() {
  PATH=$stand_ins:$PATH TARVOLIN_GUEST_DIR=$work/guests "$@" "$script" --print-path
}

path=$(runtime_path env)
[[ $path =~ ^$work/guests/arm64-runtime-[0-9a-f]{16}$ ]] || fail "kept beside the guests: $path"
moved=$(runtime_path env TARVOLIN_ARM64_RUNTIME_DIR="$work/elsewhere")
[ "$moved" = "$work/elsewhere/${path##*/}" ] ||
  fail "TARVOLIN_ARM64_RUNTIME_DIR moves the folder, not its key: $moved"
[ "$(runtime_path env)" = "$path" ] || fail "the same inputs gave another key"
for input in CLANG_VERSION=1:19.1.8-1 LLD_VERSION=1:19.1.8-1 MINGW_VERSION=11.0.1-2; do
  [ "$(runtime_path env "$input")" != "$path" ] || fail "$input kept the key"
done
[ "$(runtime_path env TARVOLIN_ARM64_RUNTIME_JOBS=2)" = "$path" ] ||
  fail "the number of jobs changed the key"
echo "# a change" >>"$script"
changed=$(runtime_path env)
[ "$changed" != "$path" ] || fail "a change to the script kept the key"

# A complete runtime is reused: its path is printed last, and nothing is fetched or built.
mkdir -p "$changed"
echo "complete" >"$changed/complete"
if ! out=$(PATH=$stand_ins:$PATH TARVOLIN_GUEST_DIR=$work/guests "$script" 2>"$work/stderr"); then
  fail "a complete runtime was not reused: $(cat "$work/stderr")"
fi
[ "$(printf '%s\n' "$out" | tail -n 1)" = "$changed" ] || fail "the reused runtime's path: $out"
! grep -q 'was called' "$work/stderr" || fail "a reused runtime still ran: $(cat "$work/stderr")"

passed_when_none_failed "the ARM64 runtime's folder, key and reuse"
