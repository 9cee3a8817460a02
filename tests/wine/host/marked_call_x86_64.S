// CallLookupMarked (marked_call.h) for x86_64: the Windows x64 convention. The result's
// address goes in RCX, the name in RDX, the default's copy by reference in R8; the callee
// must keep RBX, RBP, RDI, RSI, R12-R15 and XMM6-XMM15, and return the result's address in RAX.
// RBP holds this frame's stack pointer across the call.
//
// unsigned CallLookupMarked(lookup = rcx, name = rdx, defaultCopy = r8, result = r9)
#include "tests/wine/host/marked_call_bits.h"

        // XMM6-XMM15 saved above the callee's 32-byte home area, the result's address above
        // them; after the eight pushes, this keeps RSP 16-byte aligned at the call.
        .set    kXmmArea, 32
        .set    kResultSlot, 192
        .set    kFrameSize, 200

// A 64-bit value no code would leave in a register by chance, told apart by tag.
.macro marker reg, tag
        movabsq $(0x7E815AF0A5C30000 + \tag), \reg
.endm

// Sets bit in R11 when the last comparison found its two values unequal (RCX scratch; the
// flags survive the mov).
.macro flag_if_ne bit
        movl    $0, %ecx
        setne   %cl
        shlq    $\bit, %rcx
        orq     %rcx, %r11
.endm

// Sets bit in R11 when reg differs from its marker (R10, RCX scratch).
.macro compare reg, tag, bit
        marker  %r10, \tag
        cmpq    %r10, \reg
        flag_if_ne \bit
.endm

.macro mark_xmm reg, tag
        marker  %rax, \tag
        movq    %rax, \reg
.endm

.macro push_saved reg
        pushq   \reg
        .seh_pushreg \reg
.endm

.macro save_xmm reg, offset
        movaps  \reg, kXmmArea+\offset(%rsp)
        .seh_savexmm \reg, kXmmArea+\offset
.endm

.macro compare_xmm reg, tag, bit
        movq    \reg, %rax
        compare %rax, \tag, \bit
.endm

        .text
        .p2align 4
        .globl  CallLookupMarked
        .def    CallLookupMarked; .scl 2; .type 32; .endef
        .seh_proc CallLookupMarked
CallLookupMarked:
        push_saved %rbp
        push_saved %rbx
        push_saved %rdi
        push_saved %rsi
        push_saved %r12
        push_saved %r13
        push_saved %r14
        push_saved %r15
        subq    $kFrameSize, %rsp
        .seh_stackalloc kFrameSize
        save_xmm %xmm6, 0
        save_xmm %xmm7, 16
        save_xmm %xmm8, 32
        save_xmm %xmm9, 48
        save_xmm %xmm10, 64
        save_xmm %xmm11, 80
        save_xmm %xmm12, 96
        save_xmm %xmm13, 112
        save_xmm %xmm14, 128
        save_xmm %xmm15, 144
        .seh_endprologue
        movq    %r9, kResultSlot(%rsp)
        movq    %rcx, %r10
        movq    %r9, %rcx
        marker  %rbx, 0x01
        marker  %rsi, 0x02
        marker  %rdi, 0x03
        marker  %r12, 0x04
        marker  %r13, 0x05
        marker  %r14, 0x06
        marker  %r15, 0x07
        mark_xmm %xmm6, 0x16
        mark_xmm %xmm7, 0x17
        mark_xmm %xmm8, 0x18
        mark_xmm %xmm9, 0x19
        mark_xmm %xmm10, 0x1a
        mark_xmm %xmm11, 0x1b
        mark_xmm %xmm12, 0x1c
        mark_xmm %xmm13, 0x1d
        mark_xmm %xmm14, 0x1e
        mark_xmm %xmm15, 0x1f
        movq    %rsp, %rbp
        callq   *%r10
        xorl    %r11d, %r11d
        // The result's address comes back in RAX.
        cmpq    kResultSlot(%rsp), %rax
        flag_if_ne MARKED_RESULT_ADDRESS_BIT
        compare %rbx, 0x01, 0
        compare %rsi, 0x02, 1
        compare %rdi, 0x03, 2
        compare %r12, 0x04, 3
        compare %r13, 0x05, 4
        compare %r14, 0x06, 5
        compare %r15, 0x07, 6
        compare_xmm %xmm6, 0x16, MARKED_FLOATING_POINT_BIT+0
        compare_xmm %xmm7, 0x17, MARKED_FLOATING_POINT_BIT+1
        compare_xmm %xmm8, 0x18, MARKED_FLOATING_POINT_BIT+2
        compare_xmm %xmm9, 0x19, MARKED_FLOATING_POINT_BIT+3
        compare_xmm %xmm10, 0x1a, MARKED_FLOATING_POINT_BIT+4
        compare_xmm %xmm11, 0x1b, MARKED_FLOATING_POINT_BIT+5
        compare_xmm %xmm12, 0x1c, MARKED_FLOATING_POINT_BIT+6
        compare_xmm %xmm13, 0x1d, MARKED_FLOATING_POINT_BIT+7
        compare_xmm %xmm14, 0x1e, MARKED_FLOATING_POINT_BIT+8
        compare_xmm %xmm15, 0x1f, MARKED_FLOATING_POINT_BIT+9
        cmpq    %rsp, %rbp
        flag_if_ne MARKED_STACK_BIT
        movl    %r11d, %eax
        movaps  kXmmArea+0(%rsp), %xmm6
        movaps  kXmmArea+16(%rsp), %xmm7
        movaps  kXmmArea+32(%rsp), %xmm8
        movaps  kXmmArea+48(%rsp), %xmm9
        movaps  kXmmArea+64(%rsp), %xmm10
        movaps  kXmmArea+80(%rsp), %xmm11
        movaps  kXmmArea+96(%rsp), %xmm12
        movaps  kXmmArea+112(%rsp), %xmm13
        movaps  kXmmArea+128(%rsp), %xmm14
        movaps  kXmmArea+144(%rsp), %xmm15
        addq    $kFrameSize, %rsp
        popq    %r15
        popq    %r14
        popq    %r13
        popq    %r12
        popq    %rsi
        popq    %rdi
        popq    %rbx
        popq    %rbp
        retq
        .seh_endproc
