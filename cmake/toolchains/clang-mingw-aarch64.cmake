# ARM64 Tarvolin.DLL, built with clang and lld (clang-mingw.cmake). Debian ships mingw-w64's
# headers for every processor, but import libraries and a C++ library only for x86: the
# import libraries come from our own lists (module/arm64_imports/, module/module.cmake), and
# the C++ headers are the x86_64 mingw-w64 GCC's libstdc++. The module uses only the parts of
# it that are headers alone (type traits, <utility>, <new>, <cstdint>), which the two targets
# configure alike: both are mingw-w64, LLP64, little-endian.
set(TARVOLIN_PROCESSOR aarch64)  # what the build reads: cmake/TarvolinProcessor.cmake
set(CMAKE_SYSTEM_PROCESSOR ARM64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)

file(GLOB TARVOLIN_LIBSTDCXX_HEADERS LIST_DIRECTORIES true
     /usr/lib/gcc/x86_64-w64-mingw32/*-posix/include/c++)
list(SORT TARVOLIN_LIBSTDCXX_HEADERS COMPARE NATURAL ORDER DESCENDING)
list(GET TARVOLIN_LIBSTDCXX_HEADERS 0 TARVOLIN_LIBSTDCXX_HEADERS)
set(TARVOLIN_MINGW_HEADERS /usr/share/mingw-w64/include)
# The same order as clang gives the x86 targets by itself: C++ headers, clang's own, then
# mingw-w64's.
set(CMAKE_CXX_FLAGS_INIT "-isystem ${TARVOLIN_LIBSTDCXX_HEADERS} -isystem ${TARVOLIN_LIBSTDCXX_HEADERS}/x86_64-w64-mingw32 -isystem ${TARVOLIN_LIBSTDCXX_HEADERS}/backward")
string(APPEND CMAKE_CXX_FLAGS_INIT " -idirafter ${TARVOLIN_MINGW_HEADERS}")
set(CMAKE_C_FLAGS_INIT "-idirafter ${TARVOLIN_MINGW_HEADERS}")
set(CMAKE_ASM_FLAGS_INIT "-idirafter ${TARVOLIN_MINGW_HEADERS}")
set(CMAKE_RC_FLAGS_INIT "--target=${TARVOLIN_MINGW_TRIPLE} -I ${TARVOLIN_MINGW_HEADERS}")
set(CMAKE_FIND_ROOT_PATH "")
# No C runtime to link a program with: CMake's checks of the compilers stop at a library.
set(CMAKE_TRY_COMPILE_TARGET_TYPE STATIC_LIBRARY)
set(TARVOLIN_OBJDUMP llvm-objdump-19)
