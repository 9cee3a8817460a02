# What a host developer receives, as install rules: `cmake --install <build> --prefix DIR`
# puts it anywhere, and `cmake --build --preset win32 --target dist` installs it into
# <build>/dist with SHA256SUMS over every file:
#   bin/      Tarvolin.DLL (stripped), Tarvolin.pdb (Windows debuggers), Tarvolin.DLL.debug
#             (gdb), tarvolin-query.exe, ShareProps.exe (not for ARM64: no runtime)
#   include/  tarvolin/connection_property.h
#   lib/      libTarvolin.dll.a (MinGW), Tarvolin.lib (MSVC)
#   lib/cmake/Tarvolin/  the CMake package: TarvolinConfig.cmake, TarvolinConfigVersion.cmake
set(TARVOLIN_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
# The programs shipped, by target: the query tool and the reference server. Named through
# generator expressions, which hold whether their directories come before or after this one.
# Where no C runtime exists to build them (ARM64), there are none.
if(TARVOLIN_WITHOUT_RUNTIME)
  set(TARVOLIN_DIST_PROGRAMS)
else()
  set(TARVOLIN_DIST_PROGRAMS tarvolin_query share_props_server)
endif()

# The module by its file, not install(TARGETS): that would ship the linker's own import
# library too, which offers DllMain.
install(FILES $<TARGET_FILE:tarvolin_module> $<TARGET_FILE_DIR:tarvolin_module>/Tarvolin.pdb
              $<TARGET_FILE:tarvolin_module>.debug
        DESTINATION bin)
foreach(program ${TARVOLIN_DIST_PROGRAMS})
  install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION bin)
endforeach()
install(DIRECTORY ${TARVOLIN_HOST_INCLUDE_DIR}/ DESTINATION include FILES_MATCHING PATTERN "*.h")
install(FILES ${TARVOLIN_MINGW_IMPORT_LIBRARY} ${TARVOLIN_MSVC_IMPORT_LIBRARY} DESTINATION lib)
install(FILES ${PROJECT_SOURCE_DIR}/packaging/TarvolinConfig.cmake
              ${TARVOLIN_PACKAGE_VERSION_FILE}
        DESTINATION lib/cmake/Tarvolin)

add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} "-D BUILD_DIR=${PROJECT_BINARY_DIR}" "-D DIST_DIR=${TARVOLIN_DIST_DIR}"
          -P ${PROJECT_SOURCE_DIR}/packaging/assemble_dist.cmake
  COMMENT "Installing the host developers' files into ${TARVOLIN_DIST_DIR}"
  VERBATIM)
add_dependencies(dist tarvolin_module tarvolin_import_libraries ${TARVOLIN_DIST_PROGRAMS})

# What dist (and an install) must hold, for its test to hold it to.
set(expected bin/Tarvolin.DLL bin/Tarvolin.pdb bin/Tarvolin.DLL.debug include/tarvolin/connection_property.h
             lib/libTarvolin.dll.a lib/Tarvolin.lib lib/cmake/Tarvolin/TarvolinConfig.cmake
             lib/cmake/Tarvolin/TarvolinConfigVersion.cmake)
foreach(program ${TARVOLIN_DIST_PROGRAMS})
  list(APPEND expected bin/$<TARGET_FILE_NAME:${program}>)
endforeach()
list(JOIN expected "\n" expected_text)
file(GENERATE OUTPUT ${TARVOLIN_DIST_DIR}-contents.txt CONTENT "${expected_text}\n")
