// What the loader reads of the 32-bit Tarvolin.DLL before anything of it runs: the load
// configuration (IMAGE_LOAD_CONFIG_DIRECTORY32, as the PE format documents it) and the
// Control Flow Guard pointers it names. lld fills in the tables behind the symbols it
// defines itself: the safe exception handlers (/SAFESEH; contained_call_i686.S lists the
// frame's handler with .safeseh), the valid call targets and the guard flags.
//
// The stack cookie (module_runtime.cpp) is set by the loader, through SecurityCookie.
// The check pointer leads to a function that lets every call pass; a loader that enforces
// Control Flow Guard puts its own check there.

        .set    kLoadConfigSize, 192

        .section .rdata,"dr"
        .p2align 2
        .globl  __load_config_used
__load_config_used:
        .long   kLoadConfigSize                 // Size
        .org    __load_config_used + 60
        .long   ___stack_chk_guard              // SecurityCookie
        .long   ___safe_se_handler_table        // SEHandlerTable
        .long   ___safe_se_handler_count        // SEHandlerCount
        .long   ___guard_check_icall_fptr       // GuardCFCheckFunctionPointer
        .long   0                               // GuardCFDispatchFunctionPointer (x64 only)
        .long   ___guard_fids_table             // GuardCFFunctionTable
        .long   ___guard_fids_count             // GuardCFFunctionCount
        .long   ___guard_flags                  // GuardFlags
        .org    __load_config_used + 104
        .long   ___guard_iat_table              // GuardAddressTakenIatEntryTable
        .long   ___guard_iat_count              // GuardAddressTakenIatEntryCount
        .long   ___guard_longjmp_table          // GuardLongJumpTargetTable
        .long   ___guard_longjmp_count          // GuardLongJumpTargetCount
        .org    __load_config_used + 164
        .long   ___guard_eh_cont_table          // GuardEHContinuationTable
        .long   ___guard_eh_cont_count          // GuardEHContinuationCount
        .org    __load_config_used + kLoadConfigSize

        // Read-only: a loader that enforces the guard makes the page writable to set it.
        .section .00cfg,"dr"
        .p2align 2
        .globl  ___guard_check_icall_fptr
___guard_check_icall_fptr:
        .long   _tarvolin_CallTargetUnchecked

        .text
        .p2align 4
        .def    _tarvolin_CallTargetUnchecked; .scl 3; .type 32; .endef
_tarvolin_CallTargetUnchecked:                  // target in ECX; keeps every register
        ret

        // Safe for a /SAFESEH link: this file registers no exception handler.
        .def    @feat.00; .scl 3; .type 0; .endef
        .globl  @feat.00
        .set    @feat.00, 1
