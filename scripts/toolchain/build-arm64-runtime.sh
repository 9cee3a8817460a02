#!/usr/bin/env bash
# Builds a C and C++ runtime for aarch64-w64-mingw32, which Debian does not ship: the
# mingw-w64 CRT (ARM64 only), compiler-rt's builtins, and LLVM's libunwind, libc++abi and
# libc++ (static), from Debian's own source packages of the installed mingw-w64 and clang-19,
# built by that clang-19 and lld. The arm64 lane's C++ programs link it.
#
#   scripts/toolchain/build-arm64-runtime.sh [--print-path]
#
# The runtime goes to $TARVOLIN_ARM64_RUNTIME_DIR (default: the guests' folder,
# TARVOLIN_GUEST_DIR) as arm64-runtime-<key>, the key made of this script and the versions of
# the packages it builds from, so a second run finds it and builds nothing. Prints the
# runtime's folder last. --print-path prints it and builds nothing.
#
# Sources come through `apt-get source` from a deb-src line for the machine's own Debian
# mirror (scripts/guest/mirror.sh), with a private sources list and state, so the machine's
# apt configuration is left as it is. TARVOLIN_ARM64_RUNTIME_JOBS (default 6) builds in
# parallel.
#
# What the folder holds: aarch64-w64-mingw32/{include,lib} (mingw-w64's headers as
# installed, the CRT, libc++'s headers and the static libraries), clang/ (a resource folder:
# clang's own headers and the builtins), bin/aarch64-w64-mingw32-clang{,++} (clang-19 with
# that sysroot, compiler-rt, libunwind and libc++).
set -euo pipefail

root=$(cd "$(dirname "${BASH_SOURCE[0]}")/../.." && pwd)
# shellcheck source=scripts/guest/common.sh
. "$root/scripts/guest/common.sh"
# shellcheck source=scripts/guest/mirror.sh
. "$root/scripts/guest/mirror.sh"

triple=aarch64-w64-mingw32
jobs=${TARVOLIN_ARM64_RUNTIME_JOBS:-6}
runtime_dir=${TARVOLIN_ARM64_RUNTIME_DIR:-$TARVOLIN_GUEST_DIR}

installed_version() { dpkg-query -W -f '${Version}' "$1"; }

# The sources are the installed packages' own versions: the CRT's goes with the installed
# headers (mingw-w64-common), the LLVM runtimes' with the compiler that builds and links them.
llvm_version=$(installed_version clang-19)
mingw_version=$(installed_version mingw-w64-common)
lld_version=$(installed_version lld-19)

runtime_key() {
  {
    cat "${BASH_SOURCE[0]}"
    printf '%s\n' "$llvm_version" "$mingw_version" "$lld_version"
  } | sha256sum | cut -c1-16
}
target=$runtime_dir/arm64-runtime-$(runtime_key)

if [ "${1:-}" = --print-path ]; then
  printf '%s\n' "$target"
  exit 0
fi
mkdir -p "$runtime_dir"
# One build at a time per folder: a second run waits, then finds the first one's.
exec 9>"$target.lock"
flock 9
if [ -f "$target/complete" ]; then
  echo "The ARM64 runtime is there already: $target" >&2
  printf '%s\n' "$target"
  exit 0
fi

work=$target.work
staging=$target.partial
rm -rf "$work" "$staging"
mkdir -p "$work" "$staging"
started=$(tarvolin_now)
phase_started=$started
phase() {
  echo "== $* (at $(tarvolin_since "$started") s)" >&2
  phase_started=$(tarvolin_now)
}
phase_done() { echo "   done in $(tarvolin_since "$phase_started") s" >&2; }

# --- sources -------------------------------------------------------------------------------
fetch_sources() {
  local mirror apt=$work/apt
  mirror=$(tarvolin_guest_mirror "${TARVOLIN_APT_DIR:-/etc/apt}")
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial" "$work/src"
  printf 'deb-src [signed-by=/usr/share/keyrings/debian-archive-keyring.gpg] %s %s main\n' \
    "$mirror" "$(sed -n 's/^VERSION_CODENAME=//p' /etc/os-release)" >"$apt/sources.list"
  local options=(-o "Dir::Etc::SourceList=$apt/sources.list" -o Dir::Etc::SourceParts=/dev/null
                 -o "Dir::State::Lists=$apt/lists" -o "Dir::Cache=$apt/cache"
                 -o APT::Sandbox::User=root -q)
  apt-get "${options[@]}" update >&2
  # apt checks each file against the signed index.
  (cd "$work/src" && apt-get "${options[@]}" source --download-only \
     "llvm-toolchain-19=$llvm_version" "mingw-w64=$mingw_version" >&2)
}

# mingw-w64 whole, with Debian's patches; of LLVM only the runtimes and what their build reads,
# without Debian's patches: those that touch these parts are for its Linux builds (armhf,
# i386, mips, ppc64el, libunwind's pthread and dl) and their tests.
unpack_sources() {
  local src=$work/src orig
  (cd "$src" && dpkg-source -x --no-check ./mingw-w64_*.dsc mingw-w64 >&2)
  local upstream=${llvm_version#*:} part parts=()
  upstream=${upstream%-*}
  orig=llvm-toolchain-19_$upstream
  for part in cmake runtimes libcxx libcxxabi libunwind compiler-rt llvm/cmake llvm/utils/lit \
              llvm/utils/llvm-lit third-party; do
    parts+=("$orig/$part")
  done
  mkdir -p "$src/llvm"
  tar -xJf "$src/$orig.orig.tar.xz" -C "$src/llvm" --strip-components=1 "${parts[@]}"
}

# --- the compilers -------------------------------------------------------------------------
# clang-19 for this sysroot; each step below builds with them.
write_compilers() {
  mkdir -p "$staging/bin" "$staging/clang/lib/windows"
  # clang's own headers (intrinsics, stddef.h) beside the builtins, as its resource folder has.
  ln -s "$(clang-19 -print-resource-dir)/include" "$staging/clang/include"
  local tool driver
  for tool in clang clang++; do
    driver=clang-19
    [ "$tool" = clang++ ] && driver=clang++-19
    cat >"$staging/bin/$triple-$tool" <<SCRIPT
#!/bin/sh
# $driver for $triple against the runtime of this folder.
here=\$(cd "\$(dirname "\$0")/.." && pwd)
exec $driver --target=$triple --sysroot="\$here" -resource-dir="\$here/clang" \\
  -rtlib=compiler-rt -unwindlib=libunwind -stdlib=libc++ -fuse-ld=lld "\$@"
SCRIPT
    chmod +x "$staging/bin/$triple-$tool"
  done
}

# --- mingw-w64 -----------------------------------------------------------------------------
install_headers() {
  mkdir -p "$staging/$triple"
  cp -r /usr/share/mingw-w64/include "$staging/$triple/include"
}

build_crt() {
  local build=$work/crt
  mkdir -p "$build"
  (cd "$build" &&
     "$work/src/mingw-w64/mingw-w64-crt/configure" --host=$triple \
       --prefix="$staging/$triple" --disable-lib32 --disable-lib64 --enable-libarm64 \
       --with-default-msvcrt=msvcrt \
       CC="$staging/bin/$triple-clang" AR=llvm-ar-19 RANLIB=llvm-ranlib-19 \
       DLLTOOL=llvm-dlltool-19 >&2 &&
     make -j"$jobs" >&2 && make install >&2)
}

# --- LLVM's runtimes -----------------------------------------------------------------------
common_cmake=(-G Ninja -DCMAKE_BUILD_TYPE=Release -DCMAKE_SYSTEM_NAME=Windows
              -DCMAKE_AR="$(command -v llvm-ar-19)" -DCMAKE_RANLIB="$(command -v llvm-ranlib-19)"
              -DCMAKE_C_COMPILER_WORKS=ON -DCMAKE_CXX_COMPILER_WORKS=ON)

build_builtins() {
  cmake -S "$work/src/llvm/compiler-rt/lib/builtins" -B "$work/builtins" "${common_cmake[@]}" \
    -DCMAKE_C_COMPILER="$staging/bin/$triple-clang" -DCMAKE_C_COMPILER_TARGET=$triple \
    -DCMAKE_ASM_COMPILER="$staging/bin/$triple-clang" -DCMAKE_ASM_COMPILER_TARGET=$triple \
    -DCMAKE_INSTALL_PREFIX="$staging/clang" -DCOMPILER_RT_DEFAULT_TARGET_ONLY=ON \
    -DCOMPILER_RT_USE_BUILTINS_LIBRARY=ON -DLLVM_CMAKE_DIR="$work/src/llvm/llvm/cmake/modules" \
    -DCMAKE_TRY_COMPILE_TARGET_TYPE=STATIC_LIBRARY >&2
  cmake --build "$work/builtins" --parallel "$jobs" >&2
  cmake --install "$work/builtins" >&2
}

build_cxx_runtimes() {
  cmake -S "$work/src/llvm/runtimes" -B "$work/runtimes" "${common_cmake[@]}" \
    -DCMAKE_C_COMPILER="$staging/bin/$triple-clang" \
    -DCMAKE_CXX_COMPILER="$staging/bin/$triple-clang++" \
    -DCMAKE_C_COMPILER_TARGET=$triple -DCMAKE_CXX_COMPILER_TARGET=$triple \
    -DCMAKE_INSTALL_PREFIX="$staging/$triple" \
    -DLLVM_ENABLE_RUNTIMES="libunwind;libcxxabi;libcxx" \
    -DLIBUNWIND_USE_COMPILER_RT=ON -DLIBUNWIND_ENABLE_SHARED=OFF -DLIBUNWIND_ENABLE_STATIC=ON \
    -DLIBCXXABI_USE_COMPILER_RT=ON -DLIBCXXABI_USE_LLVM_UNWINDER=ON \
    -DLIBCXXABI_ENABLE_SHARED=OFF -DLIBCXXABI_ENABLE_STATIC=ON -DLIBCXXABI_LIBDIR_SUFFIX= \
    -DLIBCXX_USE_COMPILER_RT=ON -DLIBCXX_CXX_ABI=libcxxabi -DLIBCXX_ENABLE_SHARED=OFF \
    -DLIBCXX_ENABLE_STATIC=ON -DLIBCXX_ENABLE_STATIC_ABI_LIBRARY=ON \
    -DLIBCXX_ENABLE_ABI_LINKER_SCRIPT=OFF -DLIBCXX_INCLUDE_TESTS=OFF \
    -DLIBCXX_INCLUDE_BENCHMARKS=OFF -DLIBCXX_LIBDIR_SUFFIX= -DLIBCXX_INSTALL_MODULES=OFF \
    -DLIBUNWIND_INCLUDE_TESTS=OFF -DLIBCXXABI_INCLUDE_TESTS=OFF >&2
  cmake --build "$work/runtimes" --parallel "$jobs" >&2
  cmake --install "$work/runtimes" >&2
}

phase "fetching Debian's sources of llvm-toolchain-19 $llvm_version and mingw-w64 $mingw_version"
fetch_sources
unpack_sources
phase_done
write_compilers
phase "the mingw-w64 headers and CRT for $triple"
install_headers
build_crt
phase_done
phase "compiler-rt's builtins"
build_builtins
phase_done
phase "libunwind, libc++abi, libc++"
build_cxx_runtimes
phase_done

printf 'llvm-toolchain-19 %s\nmingw-w64 %s\n' "$llvm_version" "$mingw_version" \
  >"$staging/complete"
rm -rf "$target"
mv "$staging" "$target"
rm -rf "$work"
echo "The ARM64 runtime in $(tarvolin_since "$started") s: $target" >&2
printf '%s\n' "$target"
