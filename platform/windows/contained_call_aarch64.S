// ARM64 frame for CallContained. Its unwind data names tarvolin_GuardHandler
// (contained_call_handler.cpp), so the handler exists exactly while this function is on the
// stack and nowhere else. When the handler stops an exception, RtlUnwindEx unwinds the frames
// inside the call and restores this frame at tarvolin_GuardResume with the code in x0.
//
// The prologue saves every callee-saved register (x19-x28, d8-d15, fp, lr) and both exits
// restore them from here, so that the abandoned code can't hand back values of its own. The
// establisher frame on ARM64 is SP at the function's entry: the outcome pointer lies
// kGuardOutcomeSlot (negative) from it, at the top of this frame.
//
// int tarvolin_RunGuarded(call = x0, context = x1, outcome = x2)

        .set    kFrameSize, 176
        .set    kOutcome, 160           // from SP (= fp): the establisher frame less 16

        .text
        .p2align 2
        .globl  tarvolin_RunGuarded
        .def    tarvolin_RunGuarded; .scl 2; .type 32; .endef
        .seh_proc tarvolin_RunGuarded
tarvolin_RunGuarded:
        stp     x29, x30, [sp, #-kFrameSize]!
        .seh_save_fplr_x kFrameSize
        mov     x29, sp
        .seh_set_fp
        stp     x19, x20, [sp, #16]
        .seh_save_regp x19, 16
        stp     x21, x22, [sp, #32]
        .seh_save_regp x21, 32
        stp     x23, x24, [sp, #48]
        .seh_save_regp x23, 48
        stp     x25, x26, [sp, #64]
        .seh_save_regp x25, 64
        stp     x27, x28, [sp, #80]
        .seh_save_regp x27, 80
        stp     d8, d9, [sp, #96]
        .seh_save_fregp d8, 96
        stp     d10, d11, [sp, #112]
        .seh_save_fregp d10, 112
        stp     d12, d13, [sp, #128]
        .seh_save_fregp d12, 128
        stp     d14, d15, [sp, #144]
        .seh_save_fregp d14, 144
        .seh_endprologue
        .seh_handler tarvolin_GuardHandler, @except
        str     x2, [sp, #kOutcome]
        mov     x8, x0
        mov     x0, x1
#if defined(TARVOLIN_CONTROL_FLOW_GUARD)
        // Checked by Control Flow Guard first: the check takes the target in x15 and keeps x8.
        adrp    x9, __guard_check_icall_fptr
        ldr     x9, [x9, :lo12:__guard_check_icall_fptr]
        mov     x15, x8
        blr     x9
#endif
        blr     x8
        ldr     x1, [x29, #kOutcome]
        str     w0, [x1]                // outcome->result
        mov     w0, #0
        b       .Lrestore

        // Reached only through RtlUnwindEx: fp is this frame's again, x0 holds the code.
        .globl  tarvolin_GuardResume
tarvolin_GuardResume:
        ldr     x1, [x29, #kOutcome]
        str     w0, [x1, #4]            // outcome->exceptionCode
        mov     w0, #1

.Lrestore:
        .seh_startepilogue
        mov     sp, x29
        .seh_set_fp
        ldp     d14, d15, [sp, #144]
        .seh_save_fregp d14, 144
        ldp     d12, d13, [sp, #128]
        .seh_save_fregp d12, 128
        ldp     d10, d11, [sp, #112]
        .seh_save_fregp d10, 112
        ldp     d8, d9, [sp, #96]
        .seh_save_fregp d8, 96
        ldp     x27, x28, [sp, #80]
        .seh_save_regp x27, 80
        ldp     x25, x26, [sp, #64]
        .seh_save_regp x25, 64
        ldp     x23, x24, [sp, #48]
        .seh_save_regp x23, 48
        ldp     x21, x22, [sp, #32]
        .seh_save_regp x21, 32
        ldp     x19, x20, [sp, #16]
        .seh_save_regp x19, 16
        ldp     x29, x30, [sp], #kFrameSize
        .seh_save_fplr_x kFrameSize
        .seh_endepilogue
        ret
        // One word of handler data: readers of ARM64 unwind data expect it after a handler.
        .seh_handlerdata
        .word   0
        .text
        .seh_endproc
