# Tarvolin.DLL as clang and lld build it (cmake/toolchains/clang-mingw.cmake): the -nostdlib
# module with its own DllMain entry, our small runtime (module_runtime.cpp) and the load
# configuration (module_load_config_<processor>.S). What the loader and a release gate find:
# - i686: a SafeSEH table holding the fault frame's handler, and nothing else (/SAFESEH);
# - Control Flow Guard: every indirect call checked, a table of the valid targets; on x86_64
#   and ARM64 the fault frame's landing point is the one EH continuation target;
# - marked compatible with CET shadow stacks (x86 only); a stack cookie the loader sets;
# - a PDB beside it, named in its CodeView record by file name alone, for Windows debuggers,
#   and its DWARF split into Tarvolin.DLL.debug for gdb (packaging/module_packaging.cmake);
# - the same bytes from every build of one commit: the timestamps are those of the last commit
#   that changed the module's sources (cmake/TarvolinSourceDate.cmake), no build path is kept,
#   the checksum is set; a commit of anything else leaves the bytes as they were.
enable_language(ASM)
include(${PROJECT_SOURCE_DIR}/cmake/TarvolinSourceDate.cmake)
tarvolin_source_date_epoch()

if(TARVOLIN_PROCESSOR STREQUAL "i686")
  set(module_entry _DllMain@12)
else()
  set(module_entry DllMain)
endif()

add_library(tarvolin_module SHARED module_entry.cpp module_runtime.cpp
            module_load_config_${TARVOLIN_PROCESSOR}.S ${CMAKE_CURRENT_BINARY_DIR}/tarvolin.def)
# memcmp must stay a loop (module_runtime.cpp).
set_source_files_properties(module_runtime.cpp PROPERTIES COMPILE_OPTIONS -fno-builtin)
target_link_libraries(tarvolin_module PRIVATE
  -Wl,--whole-archive tarvolin_lookup -Wl,--no-whole-archive
  tarvolin_automation tarvolin_platform kernel32)
target_compile_options(tarvolin_module PRIVATE -fno-exceptions)
# The lookup's archive beside the link, which runs in this folder: the PDB then names it by its
# file name under the source root, not by a path that leaves the tree (../lookup/).
set_target_properties(tarvolin_lookup PROPERTIES ARCHIVE_OUTPUT_DIRECTORY ${CMAKE_CURRENT_BINARY_DIR})

set(pdb_source_root "C:\\tarvolin")
target_link_options(tarvolin_module PRIVATE
  -nostdlib -Wl,--entry,${module_entry} -mguard=cf
  # The PDB beside the DLL, named by file name alone; the symbol table and DWARF stay in
  # the linked file until the split.
  -Wl,--pdb= -Wl,-Xlink=-debug:dwarf -Wl,-Xlink=-pdbaltpath:%_PDB%
  # Source and object paths are relative to the trees; the PDB puts this root before them.
  -Wl,-Xlink=-pdbsourcepath:${pdb_source_root}
  -Wl,-Xlink=-timestamp:${TARVOLIN_SOURCE_DATE_EPOCH})
if(NOT TARVOLIN_PROCESSOR STREQUAL "aarch64")
  # Shadow stacks (CET) are x86's; ARM64 has none to be compatible with.
  target_link_options(tarvolin_module PRIVATE -Wl,-Xlink=-cetcompat)
endif()
# Import libraries that llvm-dlltool makes from the .def lists given after the options (one
# per DLL, lib<name>.a for <name>.def), in folder, found by the module's link before any
# installed ones. Named relative to where the link runs, so that no build path reaches the PDB.
function(tarvolin_module_import_libraries folder comment dlltool_options)
  set(libraries)
  foreach(list ${ARGN})
    get_filename_component(dll ${list} NAME_WE)
    add_custom_command(OUTPUT ${folder}/lib${dll}.a
      COMMAND ${CMAKE_DLLTOOL} ${dlltool_options} -d ${list} -l lib${dll}.a
      DEPENDS ${list}
      WORKING_DIRECTORY ${folder}
      COMMENT "Making lib${dll}.a ${comment}"
      VERBATIM)
    list(APPEND libraries ${folder}/lib${dll}.a)
  endforeach()
  add_custom_target(tarvolin_module_import_libraries DEPENDS ${libraries})
  add_dependencies(tarvolin_module tarvolin_module_import_libraries)
  if(CMAKE_GENERATOR MATCHES "Ninja")
    file(RELATIVE_PATH from_link ${PROJECT_BINARY_DIR} ${folder})
  else()
    file(RELATIVE_PATH from_link ${CMAKE_CURRENT_BINARY_DIR} ${folder})
  endif()
  target_link_options(tarvolin_module BEFORE PRIVATE -L${from_link})
  set_property(TARGET tarvolin_module APPEND PROPERTY LINK_DEPENDS ${libraries})
endfunction()

if(TARVOLIN_PROCESSOR STREQUAL "i686")
  target_link_options(tarvolin_module PRIVATE -Wl,-Xlink=-safeseh)
  # mingw-w64's import libraries are objects of the long format, which carry no mark of
  # being safe for /SAFESEH. The same DLLs' import libraries in the short format, made from
  # the installed ones' lists of names, are found first.
  set(short_imports ${CMAKE_CURRENT_BINARY_DIR}/short-imports)
  file(MAKE_DIRECTORY ${short_imports})
  set(lists)
  foreach(dll kernel32 ole32 oleaut32)
    find_library(TARVOLIN_INSTALLED_${dll} NAMES ${dll} REQUIRED)
    execute_process(COMMAND llvm-nm-19 --defined-only ${TARVOLIN_INSTALLED_${dll}}
                    OUTPUT_VARIABLE symbols ERROR_QUIET COMMAND_ERROR_IS_FATAL ANY)
    string(REGEX MATCHALL "I __imp__[^\n]+" imports "${symbols}")
    list(TRANSFORM imports REPLACE "^I __imp__" "")
    list(REMOVE_DUPLICATES imports)
    list(SORT imports)
    string(TOUPPER ${dll} dll_name)
    list(JOIN imports "\n" export_lines)
    file(CONFIGURE OUTPUT ${short_imports}/${dll}.def
         CONTENT "LIBRARY ${dll_name}.dll\nEXPORTS\n${export_lines}\n")
    list(APPEND lists ${short_imports}/${dll}.def)
  endforeach()
  # -k: the names are imported undecorated, as the DLLs export them.
  tarvolin_module_import_libraries(${short_imports} "in the short import format"
                                   "-m;${TARVOLIN_DLLTOOL_MACHINE};-k" ${lists})
else()
  target_link_options(tarvolin_module PRIVATE -Wl,-Xlink=-guard:ehcont)
endif()
if(TARVOLIN_PROCESSOR STREQUAL "aarch64")
  # No import libraries for ARM64 are installed: ours come from the lists of the functions the
  # module imports (arm64_imports/), found first as the i686 ones are.
  set(arm64_imports ${CMAKE_CURRENT_BINARY_DIR}/arm64-imports)
  file(MAKE_DIRECTORY ${arm64_imports})
  tarvolin_module_import_libraries(${arm64_imports} "for ARM64" "-m;${TARVOLIN_DLLTOOL_MACHINE}"
    ${CMAKE_CURRENT_SOURCE_DIR}/arm64_imports/kernel32.def
    ${CMAKE_CURRENT_SOURCE_DIR}/arm64_imports/ole32.def
    ${CMAKE_CURRENT_SOURCE_DIR}/arm64_imports/oleaut32.def)
endif()

set_target_properties(tarvolin_module PROPERTIES
  OUTPUT_NAME Tarvolin PREFIX "" SUFFIX ".DLL"
  RUNTIME_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/bin
  ARCHIVE_OUTPUT_DIRECTORY ${PROJECT_BINARY_DIR}/lib)
# Version block, split-off DWARF and the checksum: packaging/module_packaging.cmake.
include(${PROJECT_SOURCE_DIR}/packaging/module_packaging.cmake)
tarvolin_package_module(tarvolin_module)
