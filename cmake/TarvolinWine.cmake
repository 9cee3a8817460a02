# Tests that run the Windows programs of a 64-bit build under Wine, in a private prefix inside
# the build tree (scripts/wine/). Every such test carries the label "wine" and requires its
# prefix's fixture, which creates the prefix, registers the test components and, after the
# last test, stops the prefix's wineserver, so that `ctest -L wine` does everything.

set(TARVOLIN_WINE_SCRIPTS ${PROJECT_SOURCE_DIR}/scripts/wine)

# The first wineboot of a fresh prefix is slow on a loaded machine; later runs reuse it.
set(TARVOLIN_WINE_PREFIX_TIMEOUT 900 CACHE STRING "Seconds allowed to make a Wine prefix ready")
set(TARVOLIN_WINE_TEST_TIMEOUT 300 CACHE STRING "Seconds allowed to one test program under Wine")

# tarvolin_wine_prefix(<name> [INPROC <prog-id> <clsid> <dll-target>]...)
#
# Declares the prefix <build>/wine/<name> and its fixture: setup makes it ready and registers
# each in-process component under HKLM\Software\Classes; cleanup stops its wineserver.
function(tarvolin_wine_prefix name)
  cmake_parse_arguments(PARSE_ARGV 1 arg "" "" "INPROC")
  set(prefix ${PROJECT_BINARY_DIR}/wine/${name})
  set(registrations)
  while(arg_INPROC)
    list(LENGTH arg_INPROC remaining)
    if(remaining LESS 3)
      message(FATAL_ERROR "INPROC takes a ProgID, a CLSID and a DLL target")
    endif()
    list(POP_FRONT arg_INPROC progId clsid target)
    list(APPEND registrations --inproc ${progId} ${clsid} $<TARGET_FILE:${target}>)
  endwhile()

  add_test(NAME wine.${name}.prefix_up
           COMMAND ${TARVOLIN_WINE_SCRIPTS}/prefix-up.sh ${prefix} ${registrations})
  set_tests_properties(wine.${name}.prefix_up PROPERTIES
    LABELS wine FIXTURES_SETUP wine.${name} TIMEOUT ${TARVOLIN_WINE_PREFIX_TIMEOUT})
  add_test(NAME wine.${name}.prefix_down
           COMMAND ${TARVOLIN_WINE_SCRIPTS}/prefix-down.sh ${prefix})
  set_tests_properties(wine.${name}.prefix_down PROPERTIES
    LABELS wine FIXTURES_CLEANUP wine.${name} TIMEOUT 60)
endfunction()

# tarvolin_add_wine_test(NAME <test> PREFIX <name> COMMAND <target> [<argument>...]
#                        [ENVIRONMENT <VAR=value>...])
#
# Runs the program <target> with wine64 in the prefix <name> (declared with
# tarvolin_wine_prefix in this directory).
function(tarvolin_add_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;PREFIX" "COMMAND;ENVIRONMENT")
  list(POP_FRONT arg_COMMAND target)
  add_test(NAME ${arg_NAME}
           COMMAND ${TARVOLIN_WINE_SCRIPTS}/run.sh ${PROJECT_BINARY_DIR}/wine/${arg_PREFIX}
                   $<TARGET_FILE:${target}> ${arg_COMMAND})
  set_tests_properties(${arg_NAME} PROPERTIES
    LABELS wine FIXTURES_REQUIRED wine.${arg_PREFIX} TIMEOUT ${TARVOLIN_WINE_TEST_TIMEOUT})
  if(arg_ENVIRONMENT)
    set_tests_properties(${arg_NAME} PROPERTIES ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()
