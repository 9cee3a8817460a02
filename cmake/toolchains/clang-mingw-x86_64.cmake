# 64-bit Tarvolin.DLL, built with clang and lld (clang-mingw.cmake).
set(TARVOLIN_PROCESSOR x86_64)  # what the build reads: cmake/TarvolinProcessor.cmake
set(CMAKE_SYSTEM_PROCESSOR AMD64)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
