# The programs a dist ships (the query tool and the reference server), packaged as the module
# is: a version block, a PDB named in the CodeView record by file name alone, and the DWARF
# split into <program>.debug beside a stripped copy. Included from this folder's CMakeLists.txt,
# which comes after the programs' own folders.
#
# On x86 the programs stay on mingw-w64 GCC, whose GNU ld writes the PDB (--pdb): the PDB names
# every function (its public symbols), with no lines, since GCC writes no CodeView of its own;
# on ARM64 lld writes it from the DWARF, as for the module. The .debug file has everything for
# gdb. The linked programs in bin/ stay as they are, for the
# tests to run and debug; the stripped copies, their .debug files and PDBs go to
# packaging/bin/, which dist ships.
include(${CMAKE_CURRENT_LIST_DIR}/version_resource.cmake)
set(TARVOLIN_SHIPPED_PROGRAM_DIR ${CMAKE_CURRENT_BINARY_DIR}/bin)
file(MAKE_DIRECTORY ${TARVOLIN_SHIPPED_PROGRAM_DIR})

# tarvolin_package_program(<target> <description>)
function(tarvolin_package_program target description)
  get_target_property(name ${target} OUTPUT_NAME)
  set(program ${name}${CMAKE_EXECUTABLE_SUFFIX})
  tarvolin_add_version_resource(${target} ${program} "${description}")
  # The link writes the PDB beside the stripped copy; GNU ld's CodeView record names it by its
  # file name alone, wherever it is written.
  target_link_options(${target} PRIVATE -Wl,--pdb=${TARVOLIN_SHIPPED_PROGRAM_DIR}/${name}.pdb)
  if(CMAKE_CXX_COMPILER_ID STREQUAL "Clang")
    # lld: the DWARF kept in the linked file for the split, the PDB named by file name alone.
    target_link_options(${target} PRIVATE -Wl,-Xlink=-debug:dwarf
                        -Wl,-Xlink=-pdbaltpath:%_PDB%)
  endif()

  set(shipped ${TARVOLIN_SHIPPED_PROGRAM_DIR}/${program})
  # As the module's split (module_packaging.cmake): only the debug sections and the symbol
  # table go; the checksum that stripping clears is written again.
  add_custom_command(OUTPUT ${shipped} ${shipped}.debug
    COMMAND ${CMAKE_OBJCOPY} --only-keep-debug $<TARGET_FILE:${target}> ${program}.debug
    COMMAND ${CMAKE_OBJCOPY} --strip-all --add-gnu-debuglink=${program}.debug
            $<TARGET_FILE:${target}> ${program}
    COMMAND Python3::Interpreter ${PROJECT_SOURCE_DIR}/packaging/set_pe_checksum.py ${program}
    DEPENDS ${target} ${PROJECT_SOURCE_DIR}/packaging/set_pe_checksum.py
    WORKING_DIRECTORY ${TARVOLIN_SHIPPED_PROGRAM_DIR}
    COMMENT "Splitting the debug information of ${program} off a stripped copy"
    VERBATIM)
  add_custom_target(${target}_shipped ALL DEPENDS ${shipped})
  set(TARVOLIN_DIST_PROGRAMS ${TARVOLIN_DIST_PROGRAMS} ${target} PARENT_SCOPE)
endfunction()

# The programs shipped, by target.
set(TARVOLIN_DIST_PROGRAMS)
tarvolin_package_program(tarvolin_query "Tarvolin query tool: what a process is answered, and why")
tarvolin_package_program(share_props_server "ShareProps reference server")
