# The release gate over the built module (check_release_gate.py): every rule must pass. Then
# the gate must refuse a module built the ordinary way (ordinary_module.cpp), one test per rule,
# each for that rule's own reason; where the toolchain's defaults already pass a rule, a variant
# built with the one option or section that breaks it. Included from this folder's CMakeLists.txt.
set(check_gate ${CMAKE_CURRENT_LIST_DIR}/check_release_gate.py)

add_test(NAME artifacts.release_gate
  COMMAND Python3::Interpreter ${check_gate} --objdump ${TARVOLIN_OBJDUMP}
          --dll $<TARGET_FILE:tarvolin_module> --symbols $<TARGET_FILE:tarvolin_module>.debug)
set_tests_properties(artifacts.release_gate PROPERTIES LABELS artifacts)

# Variants of the ordinary module (ordinary_module, this folder's CMakeLists.txt): name, what
# breaks a rule.
set(gate_variants)
if(TARVOLIN_PROCESSOR STREQUAL "aarch64")
  # lld makes every ARM64 image DYNAMIC_BASE, with its relocations: what can still break the
  # rule is an image with nothing to relocate, which a module with a runtime never is
  # (bare_module.c).
  set(fixed_module bare_module)
else()
  list(APPEND gate_variants "fixed_base|-Wl,--disable-dynamicbase|")
  set(fixed_module ordinary_fixed_base)
endif()
list(APPEND gate_variants
  "no_nx|-Wl,--disable-nxcompat|"
  "shared_writable||TARVOLIN_SHARED_WRITABLE_SECTION"
  "writable_code||TARVOLIN_WRITABLE_CODE_SECTION")
if(TARVOLIN_POINTER_SIZE EQUAL 8)
  list(APPEND gate_variants "low_entropy|-Wl,--disable-high-entropy-va|")
endif()
foreach(variant ${gate_variants})
  string(REPLACE "|" ";" variant "${variant}")
  list(GET variant 0 name)
  list(GET variant 1 link_option)
  list(GET variant 2 definition)
  add_library(ordinary_${name} SHARED ordinary_module.cpp)
  set_target_properties(ordinary_${name} PROPERTIES PREFIX "" OUTPUT_NAME ordinary_${name})
  tarvolin_windows_program(ordinary_${name})
  target_link_libraries(ordinary_${name} PRIVATE oleaut32)
  if(link_option)
    target_link_options(ordinary_${name} PRIVATE ${link_option})
  endif()
  if(definition)
    target_compile_definitions(ordinary_${name} PRIVATE ${definition})
  endif()
endforeach()

# Rule, the module that must fail it.
set(gate_refusals
  "BA2009|${fixed_module}"
  "BA2016|ordinary_no_nx"
  "BA2008|ordinary_module"
  "BA2011|ordinary_module"
  "BA2012|ordinary_module"
  "BA2025|ordinary_module"
  "BA2019|ordinary_shared_writable"
  "BA2021|ordinary_writable_code"
  "ERR997|ordinary_module"
  "IMPORTS|ordinary_module")
if(TARVOLIN_PROCESSOR STREQUAL "i686")
  list(APPEND gate_refusals "BA2018|ordinary_module")
else()
  list(APPEND gate_refusals "BA2015|ordinary_low_entropy")
endif()
foreach(refusal ${gate_refusals})
  string(REPLACE "|" ";" refusal "${refusal}")
  list(GET refusal 0 rule)
  list(GET refusal 1 module)
  add_test(NAME artifacts.release_gate_refuses_${rule}
    COMMAND Python3::Interpreter ${check_gate} --objdump ${TARVOLIN_OBJDUMP}
            --dll $<TARGET_FILE:${module}>)
  set_tests_properties(artifacts.release_gate_refuses_${rule} PROPERTIES
    LABELS artifacts PASS_REGULAR_EXPRESSION "FAIL ${rule} ")
endforeach()

# A crash read with the PDB alone: addresses in the export and around the fault frame resolve
# to their functions, source files and lines (check_pdb_lookup.py).
find_program(TARVOLIN_LLVM_SYMBOLIZER NAMES llvm-symbolizer-19 llvm-symbolizer REQUIRED
             DOC "llvm-symbolizer, which reads PDBs")
add_test(NAME artifacts.pdb_resolves_addresses
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_pdb_lookup.py
          --symbolizer ${TARVOLIN_LLVM_SYMBOLIZER} --objdump ${TARVOLIN_OBJDUMP}
          --dll $<TARGET_FILE:tarvolin_module> --symbols $<TARGET_FILE:tarvolin_module>.debug)
set_tests_properties(artifacts.pdb_resolves_addresses PROPERTIES LABELS artifacts)

# Two builds of the module from the same sources at two paths of different length give the
# same DLL, PDB and .debug file, and so does this build (check_reproducible.py). It builds the
# module alone twice, without a compiler cache: some minutes.
include(${PROJECT_SOURCE_DIR}/cmake/TarvolinSourceDate.cmake)  # TARVOLIN_MODULE_SOURCES
add_test(NAME artifacts.module_reproducible
  COMMAND Python3::Interpreter ${CMAKE_CURRENT_LIST_DIR}/check_reproducible.py
          --cmake ${CMAKE_COMMAND} --source-dir ${PROJECT_SOURCE_DIR}
          --toolchain ${TARVOLIN_MODULE_TOOLCHAIN_FILE}
          --work-dir ${CMAKE_CURRENT_BINARY_DIR}/reproducible --built ${PROJECT_BINARY_DIR}
          --dated-by ${TARVOLIN_MODULE_SOURCES})
set_tests_properties(artifacts.module_reproducible PROPERTIES LABELS artifacts TIMEOUT 1800)
