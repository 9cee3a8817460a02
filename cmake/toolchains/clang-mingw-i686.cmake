# 32-bit Tarvolin.DLL, built with clang and lld (clang-mingw.cmake).
set(CMAKE_SYSTEM_PROCESSOR x86)
set(TARVOLIN_MINGW_TRIPLE i686-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
