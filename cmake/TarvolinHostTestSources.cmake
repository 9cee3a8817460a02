# The sources of the Wine host test program (tarvolin_host_tests, tests/wine) and its server's
# class: tests/wine and its fault_containment folder build it from these lists, in every
# Windows build.
set(tarvolin_source ${CMAKE_CURRENT_LIST_DIR}/..)

# The lookup's case tables (tests/lookup/), run against whichever environment a program links.
set(tarvolin_lookup_table_sources
    ${tarvolin_source}/tests/lookup/answer_test.cpp
    ${tarvolin_source}/tests/lookup/failed_copy_test.cpp
    ${tarvolin_source}/tests/lookup/log_status_test.cpp
    ${tarvolin_source}/tests/lookup/fault_point_test.cpp
    ${tarvolin_source}/tests/lookup/proxy_shape_test.cpp)

# The host process that loads Tarvolin.DLL, and its environment for those tables; its call
# from assembly is the processor's (marked_call_<processor>.S).
set(tarvolin_host_test_sources
    ${tarvolin_source}/tests/wine/host/host_test.cpp
    ${tarvolin_source}/tests/wine/host/host_environment.cpp
    ${tarvolin_source}/tests/wine/host/host_modules.cpp
    ${tarvolin_source}/tests/wine/host/marked_call.cpp
    ${tarvolin_source}/tests/wine/host/marked_call_${TARVOLIN_PROCESSOR}.S)

# The faults inside the scripted server, seen from that host (tests/wine/fault_containment/).
set(tarvolin_host_fault_test_sources
    ${tarvolin_source}/tests/wine/fault_containment/host_fault_test.cpp)

# The scripted server's class, which the host reads back from the registry to load the same DLL.
set(SCRIPTED_SERVER_CLSID "{D5B71826-0A74-474A-9003-D5A525EE8816}")
