# Sourced by the scripts that build before they run something (demo.sh, run-tests.sh,
# run-valgrind.sh, ...): configure a preset, build it, and on a failure show the end of its log.
# shellcheck shell=bash
#
#   tarvolin_build_preset [--dir DIR] [--log FILE] PRESET [TARGET]...
#
# Configures PRESET every time (a few seconds when nothing changed; a tree configured before a
# target existed has no rule for it) and builds the TARGETs with two jobs (the machine's two
# cores are shared), or, with none, what the build preset builds. --dir: the tree is DIR, not
# the preset's own build/PRESET; with no TARGET all of it is built.
#
# The output goes to build/logs/NAME.log, NAME being the tree's folder name, made fresh each
# time; a failure shows its last lines and its name on stderr. --log FILE: the output goes to
# the end of the caller's own log instead, which the caller shows on a failure. Status: 0 when
# built, 1 otherwise.

tarvolin_build_source=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)

tarvolin_build_preset() {
  local dir='' log='' own_log=1
  while [ $# -gt 0 ]; do
    case $1 in
      --dir) dir=$(realpath -m "$2") && shift 2 ;;
      --log) log=$(realpath -m "$2") && own_log=0 && shift 2 ;;
      *) break ;;
    esac
  done
  if [ $# -lt 1 ]; then
    echo "usage: tarvolin_build_preset [--dir DIR] [--log FILE] PRESET [TARGET]..." >&2
    return 2
  fi
  local preset=$1
  shift

  local configure=(cmake --preset "$preset") build_command=(cmake --build --preset "$preset")
  if [ -n "$dir" ]; then
    configure+=(-B "$dir")
    build_command=(cmake --build "$dir")
  fi
  build_command+=(--parallel 2)
  [ $# -eq 0 ] || build_command+=(--target "$@")

  if [ "$own_log" -eq 1 ]; then
    local name=${dir:-$preset}
    log=$tarvolin_build_source/build/logs/${name##*/}.log
    mkdir -p "${log%/*}"
    : >"$log"
  fi
  # From the source folder: that is where cmake looks for the presets.
  if (cd "$tarvolin_build_source" && "${configure[@]}" && "${build_command[@]}") >>"$log" 2>&1; then
    return 0
  fi
  if [ "$own_log" -eq 1 ]; then
    tail -n 60 "$log" >&2
    echo "building $preset failed; its log: $log" >&2
  fi
  return 1
}
