# ARM64 Windows. Debian has no mingw-w64 GCC and no C or C++ runtime for it, so this build
# makes only what links none: Tarvolin.DLL (in its own build, as win32/win64 do), the modules
# its checks must refuse, and the dist; and it checks them as files (tests/artifacts/). Its
# compilers are the module's own (clang-mingw-aarch64.cmake).
include(${CMAKE_CURRENT_LIST_DIR}/clang-mingw-aarch64.cmake)
unset(TARVOLIN_MODULE_TOOLCHAIN)
set(CMAKE_NM llvm-nm-19)
set(TARVOLIN_WITHOUT_RUNTIME ON)
# Tarvolin.DLL itself is built with clang and lld (module/CMakeLists.txt).
set(TARVOLIN_MODULE_TOOLCHAIN_FILE ${CMAKE_CURRENT_LIST_DIR}/clang-mingw-aarch64.cmake)
