# Sourced by scripts/run-wine-bench.sh and scripts/run-wine-soak.sh: builds a win64 or win32
# tree's Wine benchmark program and makes a private prefix of that tree ready.
# shellcheck shell=bash

# Set by wine_bench_build from the build tree; the scripts use the program.
# shellcheck disable=SC2034
bench_exe='' server_exe='' scripted_dll='' scripted_clsid='' share_props_progid=''

# wine_bench_build BUILD_DIR PRESET TARGET...: configures BUILD_DIR with PRESET (win64 or
# win32), builds the targets (scripts/lib/build.sh), and reads what bench/wine/CMakeLists.txt
# wrote about them (bench_exe, server_exe, scripted_dll, scripted_clsid, share_props_progid).
wine_bench_build() {
  local build=$1 preset=$2
  shift 2
  # shellcheck source=scripts/lib/build.sh
  source "$(dirname "${BASH_SOURCE[0]}")/../../scripts/lib/build.sh"
  tarvolin_build_preset --dir "$build" "$preset" "$@" || return 1
  local facts=$build/bench/wine/wine-bench.env
  [ -f "$facts" ] || { echo "$build builds no bench/wine: is it a $preset tree?" >&2; return 1; }
  # shellcheck source=/dev/null
  source "$facts"
}

# wine_bench_prefix_up PREFIX [--inproc]: the prefix ready, its wineserver running, and
# the library's ProgID naming the scripted in-process server (--inproc) or ShareProps.exe.
# Both registrations stay; each run points the ProgID at the one it needs.
wine_bench_prefix_up() {
  local prefix=$1 scripts
  scripts=$(dirname "${BASH_SOURCE[0]}")/../../scripts/wine
  if [ "${2:-}" = --inproc ]; then
    "$scripts/prefix-up.sh" "$prefix" --inproc "$share_props_progid" "$scripted_clsid" \
      "$scripted_dll" >/dev/null
  else
    "$scripts/prefix-up.sh" "$prefix" >/dev/null &&
      "$scripts/run.sh" "$prefix" "$server_exe" /RegServer /Machine >/dev/null
  fi
}

# What the machine was doing: benchmarks on a busy machine are worth less.
wine_bench_machine_note() {
  echo "$(date -u '+%Y-%m-%d %H:%M UTC'), $(nproc) cores, load average $(cut -d' ' -f1-3 /proc/loadavg)"
}
