# What the shipped module carries beyond its code: the version block, and its DWARF debug
# information split off into a file beside it for gdb (the PDB beside it is the linker's,
# module/module.cmake). Used by the module's own build.
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
find_package(Python3 REQUIRED COMPONENTS Interpreter)

function(tarvolin_package_module target)
  tarvolin_add_version_resource(${target} Tarvolin.DLL "Tarvolin connection property lookup")

  # Only the debug sections and the symbol table move; the export and import tables, the
  # load configuration and the CodeView record stay where the linker put them. The debug
  # link names the file and carries its CRC, which debuggers check. Stripping clears the
  # image's checksum, which is then written again.
  set(module $<TARGET_FILE:${target}>)
  add_custom_command(TARGET ${target} POST_BUILD
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug ${module} ${module}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${module}.debug ${module}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/set_pe_checksum.py ${module}
    COMMENT "Splitting the debug information of ${target} into a .debug file beside it"
    VERBATIM)
endfunction()
