// x86_64 frame for CallContained. Its unwind data names tarvolin_GuardHandler
// (contained_call_handler.cpp), so the handler exists exactly while this function is on the
// stack and nowhere else. When the handler stops an exception, RtlUnwindEx unwinds the frames
// inside the call and restores this frame at tarvolin_GuardResume with the code in RAX.
//
// int tarvolin_RunGuarded(call = RCX, context = RDX, outcome = R8)

        .text
        .p2align 4
        .globl  tarvolin_RunGuarded
        .def    tarvolin_RunGuarded; .scl 2; .type 32; .endef
        .seh_proc tarvolin_RunGuarded
tarvolin_RunGuarded:
        // 32 bytes of home space for the callee, one slot for the outcome pointer (at
        // kGuardOutcomeSlot, where the handler finds it too); keeps RSP
        // 16-byte aligned at the call.
        subq    $40, %rsp
        .seh_stackalloc 40
        .seh_endprologue
        .seh_handler tarvolin_GuardHandler, @except
        movq    %r8, 32(%rsp)
        movq    %rcx, %rax
        movq    %rdx, %rcx
#if defined(TARVOLIN_CONTROL_FLOW_GUARD)
        call    *__guard_dispatch_icall_fptr(%rip)      // checks RAX, then calls it
#else
        call    *%rax
#endif
        movq    32(%rsp), %rcx
        movl    %eax, (%rcx)            // outcome->result
        xorl    %eax, %eax
        addq    $40, %rsp
        ret

        // Reached only through RtlUnwindEx: RSP is this frame's again, RAX holds the code.
        .globl  tarvolin_GuardResume
tarvolin_GuardResume:
        cld                             // the abandoned code may have left it set
        movq    32(%rsp), %rcx
        movl    %eax, 4(%rcx)           // outcome->exceptionCode
        movl    $1, %eax
        addq    $40, %rsp
        ret
        .seh_endproc
