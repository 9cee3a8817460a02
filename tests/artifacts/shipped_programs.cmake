# The programs a dist ships (tarvolin-query.exe, ShareProps.exe), checked as the module is: each
# stripped copy carries a version block of a program, its DWARF is in the .debug file beside it
# (which describes its entry), and its CodeView record names its PDB by file name, which has
# the same GUID and age and names the entry (check_program_symbols.py). Included from this
# folder's CMakeLists.txt.
set(packaging_checks ${PROJECT_SOURCE_DIR}/tests/packaging)
# Each program's entry, by target.
set(program_entry_tarvolin_query main)
set(program_entry_share_props_server wWinMain)
foreach(program ${TARVOLIN_DIST_PROGRAMS})
  get_target_property(name ${program} OUTPUT_NAME)
  set(shipped ${TARVOLIN_SHIPPED_PROGRAM_DIR}/${name}.exe)
  add_test(NAME artifacts.program_version_resource.${name}
    COMMAND Python3::Interpreter ${packaging_checks}/read_version.py ${shipped} ${PROJECT_VERSION}
            --program)
  add_test(NAME artifacts.program_debug_information_split.${name}
    COMMAND Python3::Interpreter ${packaging_checks}/check_debug_split.py ${shipped}
            ${program_entry_${program}})
  add_test(NAME artifacts.program_pdb.${name}
    COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_program_symbols.py
            --symbolizer ${TARVOLIN_LLVM_SYMBOLIZER} --objdump ${TARVOLIN_OBJDUMP}
            --program ${shipped} --function ${program_entry_${program}})
  set_tests_properties(artifacts.program_version_resource.${name}
    artifacts.program_debug_information_split.${name} artifacts.program_pdb.${name}
    PROPERTIES LABELS artifacts)
endforeach()
