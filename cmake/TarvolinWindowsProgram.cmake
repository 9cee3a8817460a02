# tarvolin_windows_program(<target>... [UNICODE_ENTRY])
#
# What every Windows program and test DLL of ours links with: the C, C++ and thread runtimes
# of MinGW as archives (-static also takes libgcc and libstdc++ that way), so that it imports
# only the platform's own DLLs and runs from any folder, under Wine or on Windows, with no
# libgcc_s, libstdc++ or libwinpthread DLL beside it. UNICODE_ENTRY: the entry is wmain or
# wWinMain (-municode).
#
# A library target (e.g. an object library that holds every test program's main) passes the
# same on to each program that links it. Flags of one target alone (an export option, say)
# stay beside that target. Natively there is nothing to do. Not for Tarvolin.DLL: it links no
# runtime at all (module/module.cmake).
function(tarvolin_windows_program)
  cmake_parse_arguments(PARSE_ARGV 0 arg "UNICODE_ENTRY" "" "")
  if(NOT arg_UNPARSED_ARGUMENTS)
    message(FATAL_ERROR "tarvolin_windows_program needs a target")
  endif()
  if(NOT WIN32)
    return()
  endif()
  set(options -static)
  if(arg_UNICODE_ENTRY)
    list(APPEND options -municode)
  endif()
  foreach(target ${arg_UNPARSED_ARGUMENTS})
    get_target_property(type ${target} TYPE)
    if(type MATCHES "^(EXECUTABLE|SHARED_LIBRARY|MODULE_LIBRARY)$")
      target_link_options(${target} PRIVATE ${options})
    else()
      target_link_options(${target} INTERFACE ${options})
    endif()
  endforeach()
endfunction()
