# 64-bit Tarvolin.DLL, built with clang and lld (clang-mingw.cmake).
set(CMAKE_SYSTEM_PROCESSOR AMD64)
set(TARVOLIN_MINGW_TRIPLE x86_64-w64-mingw32)
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw.cmake)
