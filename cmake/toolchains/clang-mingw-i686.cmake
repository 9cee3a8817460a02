# 32-bit Tarvolin.DLL, built with clang and lld (clang-mingw.cmake).
set(TARVOLIN_PROCESSOR i686)  # what the build reads: cmake/TarvolinProcessor.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
