// What the loader reads of the 64-bit Tarvolin.DLL before anything of it runs: the load
// configuration (IMAGE_LOAD_CONFIG_DIRECTORY64, as the PE format documents it), the Control
// Flow Guard pointers it names, and the one place an unwind may resume at. lld fills in the
// tables behind the symbols it defines itself: the valid call targets, the EH continuation
// targets and the guard flags.
//
// The stack cookie (module_runtime.cpp) is set by the loader, through SecurityCookie.
// The check and dispatch pointers lead to functions that let every call pass; a loader that
// enforces Control Flow Guard puts its own there.

        .set    kLoadConfigSize, 320

        .section .rdata,"dr"
        .p2align 3
        .globl  _load_config_used
_load_config_used:
        .long   kLoadConfigSize                 // Size
        .org    _load_config_used + 88
        .quad   __stack_chk_guard               // SecurityCookie
        .quad   0                               // SEHandlerTable (x86 only)
        .quad   0                               // SEHandlerCount
        .quad   __guard_check_icall_fptr        // GuardCFCheckFunctionPointer
        .quad   __guard_dispatch_icall_fptr     // GuardCFDispatchFunctionPointer
        .quad   __guard_fids_table              // GuardCFFunctionTable
        .quad   __guard_fids_count              // GuardCFFunctionCount
        .long   __guard_flags                   // GuardFlags
        .org    _load_config_used + 160
        .quad   __guard_iat_table               // GuardAddressTakenIatEntryTable
        .quad   __guard_iat_count               // GuardAddressTakenIatEntryCount
        .quad   __guard_longjmp_table           // GuardLongJumpTargetTable
        .quad   __guard_longjmp_count           // GuardLongJumpTargetCount
        .org    _load_config_used + 264
        .quad   __guard_eh_cont_table           // GuardEHContinuationTable
        .quad   __guard_eh_cont_count           // GuardEHContinuationCount
        .org    _load_config_used + kLoadConfigSize

        // Read-only: a loader that enforces the guard makes the page writable to set them.
        .section .00cfg,"dr"
        .p2align 3
        .globl  __guard_check_icall_fptr
__guard_check_icall_fptr:
        .quad   tarvolin_CallTargetUnchecked
        .globl  __guard_dispatch_icall_fptr
__guard_dispatch_icall_fptr:
        .quad   tarvolin_DispatchUnchecked

        .text
        .p2align 4
        .def    tarvolin_CallTargetUnchecked; .scl 3; .type 32; .endef
tarvolin_CallTargetUnchecked:                   // target in RCX
        ret
        .p2align 4
        .def    tarvolin_DispatchUnchecked; .scl 3; .type 32; .endef
tarvolin_DispatchUnchecked:                     // target in RAX, its arguments in place
        jmp     *%rax

        // The fault frame's landing point (contained_call_x86_64.S), where RtlUnwindEx
        // resumes the frame: the one EH continuation target of the module.
        .section .gehcont$y,"dr"
        .symidx tarvolin_GuardResume

        // Marks this object as carrying EH continuation targets, so that lld reads them.
        .def    @feat.00; .scl 3; .type 0; .endef
        .globl  @feat.00
        .set    @feat.00, 0x4000
