# Tests that run the Windows programs of a build under Wine, in a private prefix inside the
# build tree (scripts/wine/). Every such test requires its prefix's fixture, which creates the
# prefix, registers the test components and, after the last test, stops the prefix's
# wineserver, so that `ctest -L <label>` does everything.
#
# Which Wine runs a build's tests (TARVOLIN_WINE_ARCH) and under which label
# (TARVOLIN_WINE_LABEL) follow from its processor, in cmake/TarvolinProcessor.cmake and nowhere
# else: the x86_64 build runs under wine64 on this machine (label "wine"); the i686 one under
# 32-bit Wine, which needs a machine that executes 32-bit code, so its tests (label "wine32")
# are a lane of their own (scripts/run-wine32-tests.sh: on this machine where it can, else in
# the emulated guest, scripts/guest/) and the win32 test preset leaves them out. The
# ARM64 build's run under Wine arm64 (a 64-bit Wine) in the arm64 guest (label "winarm64"),
# which the winarm64 test preset leaves out.

set(TARVOLIN_WINE_SCRIPTS ${PROJECT_SOURCE_DIR}/scripts/wine)

# The ProgID the prefixes register, read from where the library spells it.
file(STRINGS ${PROJECT_SOURCE_DIR}/lookup/share_props_names.h progid_line
     REGEX "kSharePropsProgId = WIDE\\(\"[^\"]+\"\\)")
string(REGEX REPLACE ".*WIDE\\(\"([^\"]+)\"\\).*" "\\1" TARVOLIN_SHARE_PROPS_PROGID
       "${progid_line}")
if(NOT TARVOLIN_SHARE_PROPS_PROGID MATCHES "^[A-Za-z][A-Za-z0-9.]*$")
  message(FATAL_ERROR "No ProgID found in lookup/share_props_names.h")
endif()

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
    LABELS ${TARVOLIN_WINE_LABEL} FIXTURES_SETUP wine.${name} TIMEOUT ${TARVOLIN_WINE_PREFIX_TIMEOUT}
    ENVIRONMENT TARVOLIN_WINE_ARCH=${TARVOLIN_WINE_ARCH})
  add_test(NAME wine.${name}.prefix_down
           COMMAND ${TARVOLIN_WINE_SCRIPTS}/prefix-down.sh ${prefix})
  set_tests_properties(wine.${name}.prefix_down PROPERTIES
    LABELS ${TARVOLIN_WINE_LABEL} FIXTURES_CLEANUP wine.${name} TIMEOUT 60
    ENVIRONMENT TARVOLIN_WINE_ARCH=${TARVOLIN_WINE_ARCH})
endfunction()

# tarvolin_wine_test_properties(<test>... PREFIX <name>)
#
# Makes tests that run something under Wine in the prefix <name> tests of this build's Wine
# lane: its label, its Wine, the prefix's fixture and the time limit. For tests added with
# add_test whose command is not a single program (scripts, cscript).
function(tarvolin_wine_test_properties)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "PREFIX" "")
  set_tests_properties(${arg_UNPARSED_ARGUMENTS} PROPERTIES
    LABELS ${TARVOLIN_WINE_LABEL} FIXTURES_REQUIRED wine.${arg_PREFIX}
    TIMEOUT ${TARVOLIN_WINE_TEST_TIMEOUT})
  set_property(TEST ${arg_UNPARSED_ARGUMENTS} APPEND PROPERTY
    ENVIRONMENT TARVOLIN_WINE_ARCH=${TARVOLIN_WINE_ARCH})
endfunction()

# tarvolin_add_wine_test(NAME <test> PREFIX <name> COMMAND <target> [<argument>...]
#                        [ENVIRONMENT <VAR=value>...])
#
# Runs the program <target> under this build's Wine in the prefix <name> (declared with
# tarvolin_wine_prefix in this directory). The program is the test's required file: a test
# whose program is missing is not run, and says so (the 32-bit lane checks before it boots).
function(tarvolin_add_wine_test)
  cmake_parse_arguments(PARSE_ARGV 0 arg "" "NAME;PREFIX" "COMMAND;ENVIRONMENT")
  list(POP_FRONT arg_COMMAND target)
  add_test(NAME ${arg_NAME}
           COMMAND ${TARVOLIN_WINE_SCRIPTS}/run.sh ${PROJECT_BINARY_DIR}/wine/${arg_PREFIX}
                   $<TARGET_FILE:${target}> ${arg_COMMAND})
  tarvolin_wine_test_properties(${arg_NAME} PREFIX ${arg_PREFIX})
  set_property(TEST ${arg_NAME} PROPERTY REQUIRED_FILES $<TARGET_FILE:${target}>)
  if(arg_ENVIRONMENT)
    set_property(TEST ${arg_NAME} APPEND PROPERTY ENVIRONMENT "${arg_ENVIRONMENT}")
  endif()
endfunction()
