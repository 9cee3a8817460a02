#!/usr/bin/env bash
# Installs what the builds and tests need that a fresh Debian machine (g++, CMake and
# GoogleTest already there) lacks. Safe to run again: it installs only what is missing.
set -euo pipefail
# shellcheck source=scripts/lib/apt.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/apt.sh"
# shellcheck source=scripts/lib/ia32.sh
source "$(dirname "${BASH_SOURCE[0]}")/lib/ia32.sh"

packages=(
  g++-mingw-w64-i686-posix    # the 32-bit product
  g++-mingw-w64-x86-64-posix  # the 64-bit build that runs under Wine
  mingw-w64-tools             # also x86_64-/i686-w64-mingw32-pkg-config: tarvolin.pc's tests
  pkgconf unzip               # the winarm64 pkg-config check; unpacking the dist's archive
  wine64                      # the real COM runtime for the 64-bit build
  googletest                  # GoogleTest sources, cross-built for Windows
  libgtest-dev
  libgmock-dev
  python3
  clang-14 libclang-rt-14-dev libbenchmark-dev valgrind  # fuzzing, benchmarks, memcheck
  llvm-14                     # llvm-dlltool: Tarvolin.lib in the short import format
  lld-14                      # lld-link: the MSVC-ABI host test (clang-14 compiles it)
  clang-19 lld-19 llvm-19     # Tarvolin.DLL itself: SafeSEH, CFG, CET mark, PDB; llvm-symbolizer
  mmdebstrap debian-archive-keyring e2fsprogs qemu-system-x86  # the 32-bit lane's guest
  qemu-system-arm qemu-user-static binfmt-support  # the arm64 guest (build-guest.sh: binfmt)
  dpkg-dev ninja-build make   # the C++ runtime for ARM64 (toolchain/build-arm64-runtime.sh)
  osslsigncode openssl        # sign-dist.sh, and its test's throwaway certificates
  clang-format-19             # the tree's formatting (.clang-format)
)

# The 32-bit product runs under 32-bit Wine on this machine where the kernel executes 32-bit
# programs: Debian's wine32 of the i386 architecture, beside wine64 (multiarch).
if tarvolin_ia32_runs; then
  tarvolin_add_architecture i386
  packages+=(wine32:i386)
else
  echo "This kernel does not execute 32-bit x86 programs (no IA32 emulation): wine32:i386 is" \
    "not installed, and the 32-bit lane and demo run in the emulated i386 guest." >&2
fi

tarvolin_install_packages "${packages[@]}"
