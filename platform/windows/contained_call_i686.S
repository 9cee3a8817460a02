// i686 frame for CallContained: a registration record on the FS:[0] chain for exactly the
// duration of the call.
//
// When the handler stops an exception it unwinds the records inside the call with RtlUnwind
// (their handlers see the unwind), then goes on in this frame with the frame's own ESP and
// EBP, as a compiler's __except does. It does not return ExceptionContinueExecution to the
// dispatcher: that is refused for non-continuable exceptions.
//
// A stack overflow is left to the host (contained_call_frame.h says why). C++ exceptions of
// GCC-built i686 code are no structured exceptions: their unwinder never meets this frame.
//
// int __cdecl tarvolin_RunGuarded(call, context, outcome)

        .set    kExceptionUnwind, 6     // EXCEPTION_UNWINDING | EXCEPTION_EXIT_UNWIND
        .set    kContinueSearch, 1      // ExceptionContinueSearch
        .set    kStackOverflow, 0xC00000FD  // STATUS_STACK_OVERFLOW: never stopped
        .set    kRecordFromEbp, -20     // the registration record, below three saved registers

        .text
        .p2align 4
        .globl  _tarvolin_RunGuarded
        .def    _tarvolin_RunGuarded; .scl 2; .type 32; .endef
_tarvolin_RunGuarded:
        .cfi_startproc
        pushl   %ebp
        .cfi_def_cfa_offset 8
        .cfi_offset %ebp, -8
        movl    %esp, %ebp
        .cfi_def_cfa_register %ebp
        // Callee-saved registers: the abandoned code may have changed them, so the exit
        // restores them from here rather than trusting the callee.
        pushl   %ebx
        .cfi_offset %ebx, -12
        pushl   %esi
        .cfi_offset %esi, -16
        pushl   %edi
        .cfi_offset %edi, -20
        // EXCEPTION_REGISTRATION_RECORD { Next, Handler }, linked as the chain's head.
        pushl   $_tarvolin_GuardHandler
        pushl   %fs:0
        movl    %esp, %fs:0

        pushl   12(%ebp)                // context
#if defined(TARVOLIN_CONTROL_FLOW_GUARD)
        movl    8(%ebp), %ecx           // call, checked by Control Flow Guard first
        call    *___guard_check_icall_fptr
        call    *%ecx
#else
        call    *8(%ebp)                // call
#endif
        movl    16(%ebp), %ecx
        movl    %eax, (%ecx)            // outcome->result
        xorl    %eax, %eax

.Lunlink:
        movl    kRecordFromEbp(%ebp), %ecx      // record.Next
        movl    %ecx, %fs:0
        leal    -12(%ebp), %esp
        .cfi_remember_state
        popl    %edi
        .cfi_restore %edi
        popl    %esi
        .cfi_restore %esi
        popl    %ebx
        .cfi_restore %ebx
        popl    %ebp
        .cfi_restore %ebp
        .cfi_def_cfa %esp, 4
        ret
        .cfi_restore_state

        // Entered from the handler with EBP restored, ESP at the record and the exception
        // code in EDX.
.Lfaulted:
        cld                             // the abandoned code may have left it set
        movl    16(%ebp), %ecx
        movl    %edx, 4(%ecx)           // outcome->exceptionCode
        movl    $1, %eax
        jmp     .Lunlink
        .cfi_endproc

// EXCEPTION_DISPOSITION __cdecl handler(record, establisherFrame, context, dispatcherContext)
// establisherFrame is the registration record pushed above.
        .p2align 4
        .def    _tarvolin_GuardHandler; .scl 3; .type 32; .endef
_tarvolin_GuardHandler:
        .cfi_startproc
        movl    4(%esp), %eax
        testl   $kExceptionUnwind, 4(%eax)      // record->ExceptionFlags
        jnz     .Lcontinue_search
        cmpl    $kStackOverflow, (%eax)         // record->ExceptionCode
        je      .Lcontinue_search

        // RtlUnwind (stdcall) does not keep EBX, ESI and EDI; nothing here needs them.
        pushl   $0                      // ReturnValue
        .cfi_adjust_cfa_offset 4
        pushl   %eax                    // ExceptionRecord
        .cfi_adjust_cfa_offset 4
        pushl   $.Lfaulted              // TargetIp
        .cfi_adjust_cfa_offset 4
        pushl   8+12(%esp)              // TargetFrame: the record
        .cfi_adjust_cfa_offset 4
        call    _RtlUnwind@16
        .cfi_adjust_cfa_offset -16

        // The chain's head is the frame's record now. Leave the dispatcher behind.
        movl    4(%esp), %eax
        movl    (%eax), %edx            // record->ExceptionCode
        movl    8(%esp), %esp           // the record
        leal    -kRecordFromEbp(%esp), %ebp
        jmp     .Lfaulted

.Lcontinue_search:
        movl    $kContinueSearch, %eax
        ret
        .cfi_endproc

#if defined(__clang__)
        // The handler is the module's one safe exception handler (/SAFESEH): a handler
        // outside that table is never called.
        .safeseh _tarvolin_GuardHandler
        .def    @feat.00; .scl 3; .type 0; .endef
        .globl  @feat.00
        .set    @feat.00, 1
#endif
