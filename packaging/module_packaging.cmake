# What the shipped module carries beyond its code: the version block, and its debug
# information split off into a file beside it so that crash reports can be read.
set(TARVOLIN_FILE_DESCRIPTION "Tarvolin connection property lookup")

function(tarvolin_package_module target)
  set(version_rc ${CMAKE_CURRENT_BINARY_DIR}/${target}_version.rc)
  configure_file(${PROJECT_SOURCE_DIR}/packaging/version.rc.in ${version_rc} @ONLY)
  target_sources(${target} PRIVATE ${version_rc})

  # Only the debug sections move; the export and import tables stay where the linker put
  # them. The debug link names the file and carries its CRC, which debuggers check.
  set(module $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${module} ${module}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${module}.debug ${module}
    COMMENT "Splitting the debug information of ${target} into a .debug file beside it"
    VERBATIM)
endfunction()
