# The module's own toolchain: clang 19 and lld in MinGW mode, against the mingw-w64 headers
# and import libraries as installed. Included by clang-mingw-<processor>.cmake, which sets
# TARVOLIN_PROCESSOR and CMAKE_SYSTEM_PROCESSOR first. Only Tarvolin.DLL is built with it
# (module/module.cmake); the rest of a win32/win64 build stays on mingw-w64 GCC.
if(NOT TARVOLIN_PROCESSOR)
  message(FATAL_ERROR "${CMAKE_PARENT_LIST_FILE} sets no TARVOLIN_PROCESSOR "
                      "before it includes clang-mingw.cmake")
endif()
set(CMAKE_SYSTEM_NAME Windows)
set(TARVOLIN_MINGW_TRIPLE ${TARVOLIN_PROCESSOR}-w64-mingw32)
set(CMAKE_C_COMPILER clang-19)
set(CMAKE_CXX_COMPILER clang++-19)
set(CMAKE_ASM_COMPILER clang-19)
foreach(lang C CXX ASM)
  set(CMAKE_${lang}_COMPILER_TARGET ${TARVOLIN_MINGW_TRIPLE})
endforeach()
# llvm-windres: its objects are marked safe for a /SAFESEH link, binutils' are not.
set(CMAKE_RC_COMPILER llvm-windres-19)
set(CMAKE_RC_FLAGS_INIT "--target=${TARVOLIN_MINGW_TRIPLE}")
set(CMAKE_AR llvm-ar-19)
set(CMAKE_RANLIB llvm-ranlib-19)
set(CMAKE_OBJCOPY llvm-objcopy-19)
set(CMAKE_DLLTOOL llvm-dlltool-19)
set(CMAKE_SHARED_LINKER_FLAGS_INIT "-fuse-ld=lld")
# The module names its import libraries itself, nothing else.
set(CMAKE_C_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_CXX_STANDARD_LIBRARIES "" CACHE STRING "")
set(CMAKE_FIND_ROOT_PATH /usr/${TARVOLIN_MINGW_TRIPLE})
set(CMAKE_FIND_ROOT_PATH_MODE_PROGRAM NEVER)
set(CMAKE_FIND_ROOT_PATH_MODE_LIBRARY ONLY)
set(CMAKE_FIND_ROOT_PATH_MODE_INCLUDE ONLY)
set(TARVOLIN_OBJDUMP ${TARVOLIN_MINGW_TRIPLE}-objdump)
set(TARVOLIN_MODULE_TOOLCHAIN ON)
