# 32-bit Windows, the shipped product.
set(CMAKE_SYSTEM_NAME Windows)
set(TARVOLIN_PROCESSOR i686)  # what the build reads: cmake/TarvolinProcessor.cmake
set(CMAKE_SYSTEM_PROCESSOR x86)
set(CMAKE_C_COMPILER i686-w64-mingw32-gcc-posix)
set(CMAKE_CXX_COMPILER i686-w64-mingw32-g++-posix)
set(CMAKE_RC_COMPILER i686-w64-mingw32-windres)
set(CMAKE_FIND_ROOT_PATH /usr/i686-w64-mingw32)
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(TARVOLIN_OBJDUMP i686-w64-mingw32-objdump)
# Tarvolin.DLL itself is built with clang and lld (module/CMakeLists.txt).
set(TARVOLIN_MODULE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/clang-mingw-i686.cmake)
