# TARVOLIN_PROCESSOR: the one decision of which processor a build makes code for, i686, x86_64
# or aarch64. A Windows build's toolchain file names it (cmake/toolchains/); a native build,
# which has none, takes the host's, or one given with -D. Included by the top-level
# CMakeLists.txt after project(); nothing else reads CMAKE_SYSTEM_PROCESSOR or the pointer
# size: the build reads TARVOLIN_PROCESSOR (file names carry it: contained_call_<processor>.S)
# or one of the facts below, each derived here from it.
if(NOT DEFINED TARVOLIN_PROCESSOR)
  string(TOLOWER "${CMAKE_SYSTEM_PROCESSOR}" host_processor)
  if(host_processor MATCHES "^(x86_64|amd64)$")
    set(TARVOLIN_PROCESSOR x86_64)
  elseif(host_processor MATCHES "^i[3-6]86$")
    set(TARVOLIN_PROCESSOR i686)
  elseif(host_processor MATCHES "^(aarch64|arm64)$")
    set(TARVOLIN_PROCESSOR aarch64)
  else()
    set(TARVOLIN_PROCESSOR "${CMAKE_SYSTEM_PROCESSOR}")
  endif()
  unset(host_processor)
endif()

# Each processor's facts, in this order:
#   TARVOLIN_MACHINE          Microsoft's name (lib's /MACHINE): what the CMake package says
#   TARVOLIN_POINTER_SIZE     in bytes; the compiler must agree (below)
#   TARVOLIN_DLLTOOL_MACHINE  llvm-dlltool's -m
#   TARVOLIN_WINE_ARCH        the Wine that runs its programs (scripts/wine/env.sh)
#   TARVOLIN_WINE_LABEL       the CTest label of its Wine lane (cmake/TarvolinWine.cmake)
#   TARVOLIN_DIST_NAME        its preset's name, which the dist and its archive carry
#   TARVOLIN_BINUTILS_DLLTOOL binutils' dlltool has it: libTarvolin.dll.a is that dlltool's, in
#                             the long import format MinGW ld reads; without it (ARM64, which
#                             MinGW links with lld) llvm-dlltool makes it, in the short one
# Natively only the processor and its pointer size mean anything.
set(processor_fact_names TARVOLIN_MACHINE TARVOLIN_POINTER_SIZE TARVOLIN_DLLTOOL_MACHINE
    TARVOLIN_WINE_ARCH TARVOLIN_WINE_LABEL TARVOLIN_DIST_NAME TARVOLIN_BINUTILS_DLLTOOL)
set(processor_facts_i686 x86 4 i386 win32 wine32 win32 ON)
set(processor_facts_x86_64 x64 8 i386:x86-64 win64 wine win64 ON)
set(processor_facts_aarch64 ARM64 8 arm64 win64 winarm64 winarm64 OFF)
if(NOT DEFINED processor_facts_${TARVOLIN_PROCESSOR})
  message(FATAL_ERROR "Tarvolin builds for i686, x86_64 or aarch64, not for the processor "
                      "'${TARVOLIN_PROCESSOR}'. A Windows toolchain file sets TARVOLIN_PROCESSOR "
                      "(cmake/toolchains/); a native build takes the host's, or the one given "
                      "with -DTARVOLIN_PROCESSOR=")
endif()
foreach(name value IN ZIP_LISTS processor_fact_names processor_facts_${TARVOLIN_PROCESSOR})
  set(${name} ${value})
endforeach()
unset(processor_fact_names)
unset(processor_facts_i686)
unset(processor_facts_x86_64)
unset(processor_facts_aarch64)

# A toolchain file whose compiler makes code for another processor than the one it names.
if(NOT CMAKE_SIZEOF_VOID_P EQUAL TARVOLIN_POINTER_SIZE)
  message(FATAL_ERROR "TARVOLIN_PROCESSOR is ${TARVOLIN_PROCESSOR}, whose pointers are "
                      "${TARVOLIN_POINTER_SIZE} bytes, but the compiler ${CMAKE_C_COMPILER} makes "
                      "${CMAKE_SIZEOF_VOID_P}-byte ones")
endif()
