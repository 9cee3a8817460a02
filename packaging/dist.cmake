# What a host developer receives, as install rules: `cmake --install <build> --prefix DIR`
# puts it anywhere, and `cmake --build --preset win32 --target dist` installs it into
# <build>/dist with SHA256SUMS over every file:
#   bin/      Tarvolin.DLL (stripped), Tarvolin.DLL.debug, tarvolin-query.exe, ShareProps.exe
#   include/  tarvolin/connection_property.h
#   lib/      libTarvolin.dll.a (MinGW), Tarvolin.lib (MSVC)
#   lib/cmake/Tarvolin/  the CMake package: TarvolinConfig.cmake, TarvolinConfigVersion.cmake
set(TARVOLIN_DIST_DIR ${PROJECT_BINARY_DIR}/dist)
set(TARVOLIN_DIST_PROGRAMS tarvolin-query ShareProps)

# Executables of the whole build, found by their output name (in any case), whichever
# directory made them.
function(tarvolin_collect_executables directory names out_var)
  set(found)
  get_property(targets DIRECTORY ${directory} PROPERTY BUILDSYSTEM_TARGETS)
  foreach(target ${targets})
    get_target_property(type ${target} TYPE)
    if(type STREQUAL "EXECUTABLE")
      get_target_property(output_name ${target} OUTPUT_NAME)
      if(NOT output_name)
        set(output_name ${target})
      endif()
      string(TOLOWER "${output_name}" output_name)
      if(output_name IN_LIST names)
        list(APPEND found ${target})
      endif()
    endif()
  endforeach()
  get_property(subdirectories DIRECTORY ${directory} PROPERTY SUBDIRECTORIES)
  foreach(subdirectory ${subdirectories})
    tarvolin_collect_executables(${subdirectory} "${names}" nested)
    list(APPEND found ${nested})
  endforeach()
  set(${out_var} ${found} PARENT_SCOPE)
endfunction()

# Runs once the whole tree is configured, so that the query tool and the server count
# whether their directories come before or after this one.
function(tarvolin_add_dist_target dist_dir include_dir lib_files cmake_files program_names)
  string(TOLOWER "${program_names}" program_names)
  tarvolin_collect_executables(${PROJECT_SOURCE_DIR} "${program_names}" programs)
  # The module by its file, not install(TARGETS): that would ship the linker's own import
  # library too, which offers DllMain.
  install(FILES $<TARGET_FILE:tarvolin_module> $<TARGET_FILE:tarvolin_module>.debug
          DESTINATION bin)
  foreach(program ${programs})
    install(PROGRAMS $<TARGET_FILE:${program}> DESTINATION bin)
  endforeach()
  install(DIRECTORY ${include_dir}/ DESTINATION include FILES_MATCHING PATTERN "*.h")
  install(FILES ${lib_files} DESTINATION lib)
  install(FILES ${cmake_files} DESTINATION lib/cmake/Tarvolin)

  add_custom_target(dist
    COMMAND ${CMAKE_COMMAND} "-D BUILD_DIR=${PROJECT_BINARY_DIR}" "-D DIST_DIR=${dist_dir}"
            -P ${PROJECT_SOURCE_DIR}/packaging/assemble_dist.cmake
    COMMENT "Installing the host developers' files into ${dist_dir}"
    VERBATIM)
  add_dependencies(dist tarvolin_module tarvolin_import_libraries ${programs})

  # What dist (and an install) must hold, for its test to hold it to.
  set(expected bin/Tarvolin.DLL bin/Tarvolin.DLL.debug include/tarvolin/connection_property.h
               lib/libTarvolin.dll.a lib/Tarvolin.lib lib/cmake/Tarvolin/TarvolinConfig.cmake
               lib/cmake/Tarvolin/TarvolinConfigVersion.cmake)
  foreach(program ${programs})
    list(APPEND expected bin/$<TARGET_FILE_NAME:${program}>)
  endforeach()
  list(JOIN expected "\n" expected_text)
  file(GENERATE OUTPUT ${dist_dir}-contents.txt CONTENT "${expected_text}\n")
endfunction()
# Deferred arguments are read when the call runs, in the top directory's scope: pass the
# values themselves.
set(dist_lib_files ${TARVOLIN_MINGW_IMPORT_LIBRARY} ${TARVOLIN_MSVC_IMPORT_LIBRARY})
set(dist_cmake_files ${PROJECT_SOURCE_DIR}/packaging/TarvolinConfig.cmake
                     ${TARVOLIN_PACKAGE_VERSION_FILE})
cmake_language(EVAL CODE "
  cmake_language(DEFER DIRECTORY [[${PROJECT_SOURCE_DIR}]] CALL tarvolin_add_dist_target
    [[${TARVOLIN_DIST_DIR}]] [[${TARVOLIN_HOST_INCLUDE_DIR}]] [[${dist_lib_files}]]
    [[${dist_cmake_files}]] [[${TARVOLIN_DIST_PROGRAMS}]])")
