# What a host developer receives, as install rules: `cmake --install <build> --prefix DIR`
# puts it anywhere, and `cmake --build --preset win32 --target dist` installs it into
# <build>/dist with SHA256SUMS over every file, and packs that into
# <build>/tarvolin-<version>-<dist name>.zip:
#   bin/      Tarvolin.DLL (stripped), Tarvolin.pdb (Windows debuggers), Tarvolin.DLL.debug
#             (gdb); tarvolin-query.exe and ShareProps.exe the same way, each with its .pdb
#             and .debug
#   include/  tarvolin/connection_property.h
#   lib/      libTarvolin.dll.a (MinGW), Tarvolin.lib (MSVC)
#   lib/cmake/Tarvolin/  the CMake package: TarvolinConfig.cmake, TarvolinConfigVersion.cmake
#   lib/pkgconfig/       tarvolin.pc
#   symbols/  bin/'s images and PDBs again, as a symbol server lays them out (symbol_store.py)
set(TARVOLIN_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
set(TARVOLIN_ARCHIVE_NAME tarvolin-${PROJECT_VERSION}-${TARVOLIN_DIST_NAME})
set(TARVOLIN_ARCHIVE ${PROJECT_BINARY_DIR}/${TARVOLIN_ARCHIVE_NAME}.zip)

# The module by its file, not install(TARGETS): that would ship the linker's own import
# library too, which offers DllMain. The programs as packaged (program_packaging.cmake).
install(FILES $<TARGET_FILE:tarvolin_module> $<TARGET_FILE_DIR:tarvolin_module>/Tarvolin.pdb
              $<TARGET_FILE:tarvolin_module>.debug
        DESTINATION bin)
set(shipped_images bin/Tarvolin.DLL)
foreach(program ${TARVOLIN_DIST_PROGRAMS})
  get_target_property(name ${program} OUTPUT_NAME)
  install(PROGRAMS ${TARVOLIN_SHIPPED_PROGRAM_DIR}/${name}.exe DESTINATION bin)
  install(FILES ${TARVOLIN_SHIPPED_PROGRAM_DIR}/${name}.exe.debug
                ${TARVOLIN_SHIPPED_PROGRAM_DIR}/${name}.pdb
          DESTINATION bin)
  list(APPEND shipped_images bin/${name}.exe)
endforeach()
# After bin/: the symbol server's copies are made from the installed files.
install(CODE "execute_process(COMMAND \"${Python3_EXECUTABLE}\"
  \"${PROJECT_SOURCE_DIR}/packaging/symbol_store.py\" \"\$ENV{DESTDIR}\${CMAKE_INSTALL_PREFIX}\"
  ${shipped_images} COMMAND_ERROR_IS_FATAL ANY)")
install(DIRECTORY ${TARVOLIN_HOST_INCLUDE_DIR}/ DESTINATION include FILES_MATCHING PATTERN "*.h")
install(FILES ${TARVOLIN_MINGW_IMPORT_LIBRARY} ${TARVOLIN_MSVC_IMPORT_LIBRARY} DESTINATION lib)
install(FILES ${TARVOLIN_PACKAGE_CONFIG_FILE} ${TARVOLIN_PACKAGE_VERSION_FILE}
        DESTINATION lib/cmake/Tarvolin)
install(FILES ${TARVOLIN_PKG_CONFIG_FILE} DESTINATION lib/pkgconfig)

add_custom_target(dist
  COMMAND ${CMAKE_COMMAND} "-D BUILD_DIR=${PROJECT_BINARY_DIR}" "-D DIST_DIR=${TARVOLIN_DIST_DIR}"
          "-D ARCHIVE=${TARVOLIN_ARCHIVE}" "-D PYTHON=${Python3_EXECUTABLE}"
          -P ${PROJECT_SOURCE_DIR}/packaging/assemble_dist.cmake
  COMMENT "Installing the host developers' files into ${TARVOLIN_DIST_DIR}, packing them"
  VERBATIM)
# Every target whose files an install takes, for dist and for whatever else installs the build.
set(TARVOLIN_INSTALLED_TARGETS tarvolin_module tarvolin_import_libraries)
foreach(program ${TARVOLIN_DIST_PROGRAMS})
  list(APPEND TARVOLIN_INSTALLED_TARGETS ${program} ${program}_shipped)
endforeach()
add_dependencies(dist ${TARVOLIN_INSTALLED_TARGETS})

# What dist (and an install) must hold, for its test to hold it to. In symbols/, a * stands
# for the key, which the test reads from the files themselves.
set(expected bin/Tarvolin.DLL bin/Tarvolin.pdb bin/Tarvolin.DLL.debug
             include/tarvolin/connection_property.h lib/libTarvolin.dll.a lib/Tarvolin.lib lib/cmake/Tarvolin/TarvolinConfig.cmake
             lib/cmake/Tarvolin/TarvolinConfigVersion.cmake lib/pkgconfig/tarvolin.pc
             symbols/Tarvolin.DLL/*/Tarvolin.DLL symbols/Tarvolin.pdb/*/Tarvolin.pdb)
foreach(program ${TARVOLIN_DIST_PROGRAMS})
  get_target_property(name ${program} OUTPUT_NAME)
  list(APPEND expected bin/${name}.exe bin/${name}.exe.debug bin/${name}.pdb
       symbols/${name}.exe/*/${name}.exe symbols/${name}.pdb/*/${name}.pdb)
endforeach()
list(JOIN expected "\n" expected_text)
file(GENERATE OUTPUT ${TARVOLIN_DIST_DIR}-contents.txt CONTENT "${expected_text}\n")
