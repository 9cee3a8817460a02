// What the loader reads of the ARM64 Tarvolin.DLL before anything of it runs: the load
// configuration (IMAGE_LOAD_CONFIG_DIRECTORY64, laid out as on x64), the Control Flow Guard
// check pointer it names, and the one place an unwind may resume at. lld fills in the tables
// behind the symbols it defines itself: the valid call targets, the EH continuation targets
// and the guard flags.
//
// The stack cookie (module_runtime.cpp) is set by the loader, through SecurityCookie. ARM64
// code checks each indirect call through the check function (target in x15) and then calls
// the target itself: there is no dispatch function, so that pointer stays 0. The check pointer
// leads to a function that lets every call pass; a loader that enforces Control Flow Guard
// puts its own there.

        .set    kLoadConfigSize, 320

        .section .rdata,"dr"
        .p2align 3
        .globl  _load_config_used
_load_config_used:
        .word   kLoadConfigSize                 // Size
        .org    _load_config_used + 88
        .xword  __stack_chk_guard               // SecurityCookie
        .xword  0                               // SEHandlerTable (x86 only)
        .xword  0                               // SEHandlerCount
        .xword  __guard_check_icall_fptr        // GuardCFCheckFunctionPointer
        .xword  0                               // GuardCFDispatchFunctionPointer (x64 only)
        .xword  __guard_fids_table              // GuardCFFunctionTable
        .xword  __guard_fids_count              // GuardCFFunctionCount
        .word   __guard_flags                   // GuardFlags
        .org    _load_config_used + 160
        .xword  __guard_iat_table               // GuardAddressTakenIatEntryTable
        .xword  __guard_iat_count               // GuardAddressTakenIatEntryCount
        .xword  __guard_longjmp_table           // GuardLongJumpTargetTable
        .xword  __guard_longjmp_count           // GuardLongJumpTargetCount
        .org    _load_config_used + 264
        .xword  __guard_eh_cont_table           // GuardEHContinuationTable
        .xword  __guard_eh_cont_count           // GuardEHContinuationCount
        .org    _load_config_used + kLoadConfigSize

        // Read-only: a loader that enforces the guard makes the page writable to set it.
        .section .00cfg,"dr"
        .p2align 3
        .globl  __guard_check_icall_fptr
__guard_check_icall_fptr:
        .xword  tarvolin_CallTargetUnchecked

        .text
        .p2align 2
        .def    tarvolin_CallTargetUnchecked; .scl 3; .type 32; .endef
tarvolin_CallTargetUnchecked:                   // target in x15; keeps x0-x8 and q0-q7
        ret

        // The fault frame's landing point (contained_call_aarch64.S), where RtlUnwindEx
        // resumes the frame: the one EH continuation target of the module.
        .section .gehcont$y,"dr"
        .symidx tarvolin_GuardResume

        // Marks this object as carrying EH continuation targets, so that lld reads them.
        .def    @feat.00; .scl 3; .type 0; .endef
        .globl  @feat.00
        .set    @feat.00, 0x4000
