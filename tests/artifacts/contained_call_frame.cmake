# The structured exception frame around component calls, as it stands in the built 32-bit
# module (check_contained_call_frame.py) and the ARM64 one (check_contained_call_frame_arm64.py).
# Included from this folder's CMakeLists.txt.
if(TARVOLIN_PROCESSOR STREQUAL "aarch64")
  set(check_frame ${CMAKE_CURRENT_LIST_DIR}/check_contained_call_frame_arm64.py)
  find_program(TARVOLIN_LLVM_READOBJ NAMES llvm-readobj-19 llvm-readobj REQUIRED
               DOC "llvm-readobj, which reads ARM64 unwind data")
  add_test(NAME artifacts.contained_call_frame
    COMMAND Python3::Interpreter ${check_frame} --objdump ${TARVOLIN_OBJDUMP}
            --readobj ${TARVOLIN_LLVM_READOBJ} --dll $<TARGET_FILE:tarvolin_module>)
  set_tests_properties(artifacts.contained_call_frame PROPERTIES LABELS artifacts)

  # A module whose export runs with no frame around it must be caught, with this reason
  # (bare_module.c).
  add_test(NAME artifacts.contained_call_frame_check_catches_missing_frame
    COMMAND Python3::Interpreter ${check_frame} --objdump ${TARVOLIN_OBJDUMP}
            --readobj ${TARVOLIN_LLVM_READOBJ} --dll $<TARGET_FILE:bare_module>)
  set_tests_properties(artifacts.contained_call_frame_check_catches_missing_frame PROPERTIES
    LABELS artifacts PASS_REGULAR_EXPRESSION "FAIL: no structured exception frame")
elseif(TARVOLIN_PROCESSOR STREQUAL "i686")
  set(check_frame ${CMAKE_CURRENT_LIST_DIR}/check_contained_call_frame.py)
  find_program(TARVOLIN_LLVM_DWARFDUMP NAMES llvm-dwarfdump-19 llvm-dwarfdump REQUIRED
               DOC "llvm-dwarfdump, which reads the unwind information of the lld-linked module")

  add_test(NAME artifacts.contained_call_frame
    COMMAND Python3::Interpreter ${check_frame} --objdump ${TARVOLIN_OBJDUMP}
            --dll $<TARGET_FILE:tarvolin_module>
            --symbols $<TARGET_FILE:tarvolin_module>.debug --dwarfdump ${TARVOLIN_LLVM_DWARFDUMP})
  set_tests_properties(artifacts.contained_call_frame PROPERTIES LABELS artifacts)

  # A module whose export calls out with no frame around it must be caught, with this reason.
  if(TARGET callee_pops_module)
    add_test(NAME artifacts.contained_call_frame_check_catches_missing_frame
      COMMAND Python3::Interpreter ${check_frame} --objdump ${TARVOLIN_OBJDUMP}
              --dll $<TARGET_FILE:callee_pops_module>)
    set_tests_properties(artifacts.contained_call_frame_check_catches_missing_frame PROPERTIES
      LABELS artifacts PASS_REGULAR_EXPRESSION "FAIL: no structured exception frame")
  endif()
endif()
