# ARM64 Windows. Debian has no mingw-w64 GCC and no C or C++ runtime for it: the programs and
# test DLLs are built by clang 19 and lld against the runtime that
# scripts/toolchain/build-arm64-runtime.sh builds from Debian's sources (its sysroot with
# mingw-w64's CRT and import libraries, libc++, compiler-rt's builtins, libunwind), linked in
# statically as the other builds link theirs (cmake/TarvolinWindowsProgram.cmake).
# TARVOLIN_ARM64_RUNTIME (cache or environment) names another folder of that layout.
set(TARVOLIN_PROCESSOR aarch64)  # what the build reads: cmake/TarvolinProcessor.cmake
set(CMAKE_SYSTEM_PROCESSOR ARM64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
# Not the module's own build: that one is below, with its own toolchain.
unset(TARVOLIN_MODULE_TOOLCHAIN)

# The runtime's folder: given (as a cache or an environment variable), or the script's (which
# prints it without building). The try_compile projects of CMake's checks read this file again
# and get it from the cache.
if(NOT TARVOLIN_ARM64_RUNTIME AND DEFINED ENV{TARVOLIN_ARM64_RUNTIME})
  set(TARVOLIN_ARM64_RUNTIME $ENV{TARVOLIN_ARM64_RUNTIME} CACHE PATH
      "The C and C++ runtime for aarch64-w64-mingw32 (build-arm64-runtime.sh's folder)")
endif()
if(NOT TARVOLIN_ARM64_RUNTIME)
  execute_process(
    COMMAND ${CMAKE_CURRENT_LIST_DIR}/../../scripts/toolchain/build-arm64-runtime.sh --print-path
    OUTPUT_VARIABLE TARVOLIN_ARM64_RUNTIME OUTPUT_STRIP_TRAILING_WHITESPACE)
  set(TARVOLIN_ARM64_RUNTIME ${TARVOLIN_ARM64_RUNTIME} CACHE PATH
      "The C and C++ runtime for aarch64-w64-mingw32 (build-arm64-runtime.sh's folder)")
endif()
if(NOT EXISTS "${TARVOLIN_ARM64_RUNTIME}/complete")
  message(FATAL_ERROR "No ARM64 runtime in '${TARVOLIN_ARM64_RUNTIME}': "
                      "scripts/toolchain/build-arm64-runtime.sh builds it (once, ~15 min)")
endif()
list(APPEND CMAKE_TRY_COMPILE_PLATFORM_VARIABLES TARVOLIN_ARM64_RUNTIME)

set(runtime_flags "--sysroot=${TARVOLIN_ARM64_RUNTIME} -resource-dir=${TARVOLIN_ARM64_RUNTIME}/clang")
set(CMAKE_C_FLAGS_INIT "${runtime_flags}")
set(CMAKE_ASM_FLAGS_INIT "${runtime_flags}")
set(CMAKE_CXX_FLAGS_INIT "${runtime_flags} -stdlib=libc++")
set(CMAKE_RC_FLAGS_INIT "--target=${TARVOLIN_MINGW_TRIPLE} -I ${TARVOLIN_ARM64_RUNTIME}/${TARVOLIN_MINGW_TRIPLE}/include")
# libc++ reaches C++ links through the C++ flags, which CMake passes to them.
foreach(kind EXE SHARED MODULE)
  set(CMAKE_${kind}_LINKER_FLAGS_INIT "-fuse-ld=lld -rtlib=compiler-rt -unwindlib=libunwind")
endforeach()
unset(runtime_flags)
# The platform's libraries as the other builds link them: by name, from the runtime.
unset(CMAKE_C_STANDARD_LIBRARIES CACHE)
unset(CMAKE_CXX_STANDARD_LIBRARIES CACHE)
set(CMAKE_FIND_ROOT_PATH ${TARVOLIN_ARM64_RUNTIME}/${TARVOLIN_MINGW_TRIPLE})
# clang finds mingw-w64's headers by itself for x86 only: checks that compile without the
# sysroot (the public header's, tests/packaging/) name them.
set(TARVOLIN_MINGW_HEADERS /usr/share/mingw-w64/include)
set(CMAKE_NM llvm-nm-19)
set(TARVOLIN_OBJDUMP llvm-objdump-19)
# Tarvolin.DLL itself is built with clang and lld, against no runtime (module/module.cmake).
set(TARVOLIN_MODULE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/clang-mingw-aarch64.cmake)
