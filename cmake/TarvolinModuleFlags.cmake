# Compile options of every object in Tarvolin.DLL's own build (clang; module/module.cmake):
# - a stack cookie in each function with a local array or a local whose address is taken;
# - Control Flow Guard: the compiler checks each indirect call, and the fault frame's own
#   call into the component is checked too (TARVOLIN_CONTROL_FLOW_GUARD);
# - debug information twice: CodeView for the PDB (Windows debuggers), DWARF for the .debug
#   file (gdb);
# - no trace of where the build ran: paths relative to the trees, no command line kept.
add_compile_options(
  $<$<COMPILE_LANGUAGE:C,CXX>:-fstack-protector-strong>
  $<$<COMPILE_LANGUAGE:C,CXX>:-mguard=cf>
  $<$<COMPILE_LANGUAGE:C,CXX>:-gcodeview>
  $<$<COMPILE_LANGUAGE:C,CXX>:-gdwarf>
  $<$<COMPILE_LANGUAGE:C,CXX>:-gno-codeview-command-line>
  $<$<COMPILE_LANGUAGE:C,CXX,ASM>:-fdebug-compilation-dir=.>
  -ffile-prefix-map=${PROJECT_SOURCE_DIR}=.
  -ffile-prefix-map=${PROJECT_BINARY_DIR}=.)
add_compile_definitions(TARVOLIN_CONTROL_FLOW_GUARD=1)
