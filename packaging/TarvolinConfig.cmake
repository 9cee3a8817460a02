# Tarvolin's CMake package: the imported target Tarvolin::Tarvolin for hosts.
#
#   find_package(Tarvolin CONFIG REQUIRED)
#   target_link_libraries(host PRIVATE Tarvolin::Tarvolin)
#
# The target names Tarvolin.DLL (IMPORTED_LOCATION, e.g. for $<TARGET_RUNTIME_DLLS:host>), the
# import library for the toolchain in use (Tarvolin.lib for the MSVC ABI, libTarvolin.dll.a
# for MinGW), the include folder, and ole32/oleaut32, which every host needs for VARIANTs.
# Every path is found from this file's own place, so the folder can be copied anywhere.
# TarvolinConfigVersion.cmake refuses a build of another pointer size or processor (x64 and
# ARM64 share the pointer size).
# The caller's policies stay the caller's; these lines read as CMake 3.16 reads them.
cmake_policy(PUSH)
cmake_policy(VERSION 3.16)

get_filename_component(_tarvolin_prefix "${CMAKE_CURRENT_LIST_DIR}/../../.." ABSOLUTE)

# clang-cl and MSVC set MSVC; clang with an *-windows-msvc target only says whom it simulates.
if(MSVC OR CMAKE_C_SIMULATE_ID STREQUAL "MSVC" OR CMAKE_CXX_SIMULATE_ID STREQUAL "MSVC")
  set(_tarvolin_import_library "${_tarvolin_prefix}/lib/Tarvolin.lib")
else()
  set(_tarvolin_import_library "${_tarvolin_prefix}/lib/libTarvolin.dll.a")
endif()

set(_tarvolin_missing)
foreach(_tarvolin_file "${_tarvolin_prefix}/bin/Tarvolin.DLL" "${_tarvolin_import_library}"
                       "${_tarvolin_prefix}/include/tarvolin/connection_property.h")
  if(NOT EXISTS "${_tarvolin_file}")
    list(APPEND _tarvolin_missing "${_tarvolin_file}")
  endif()
endforeach()
if(_tarvolin_missing)
  set(Tarvolin_FOUND FALSE)
  set(Tarvolin_NOT_FOUND_MESSAGE "the package in ${_tarvolin_prefix} lacks ${_tarvolin_missing}")
else()
  if(NOT TARGET Tarvolin::Tarvolin)
    add_library(Tarvolin::Tarvolin SHARED IMPORTED)
    set_target_properties(Tarvolin::Tarvolin PROPERTIES
      IMPORTED_LOCATION "${_tarvolin_prefix}/bin/Tarvolin.DLL"
      IMPORTED_IMPLIB "${_tarvolin_import_library}"
      INTERFACE_INCLUDE_DIRECTORIES "${_tarvolin_prefix}/include"
      INTERFACE_LINK_LIBRARIES "oleaut32;ole32")
  endif()
  set(Tarvolin_FOUND TRUE)
endif()

unset(_tarvolin_file)
unset(_tarvolin_missing)
unset(_tarvolin_import_library)
unset(_tarvolin_prefix)
cmake_policy(POP)
