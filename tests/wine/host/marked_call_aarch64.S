// CallLookupMarked (marked_call.h) for ARM64: the name in x0, the default's copy by reference
// in x1, the result's address in x8; the callee must keep x19-x28, d8-d15, fp and sp. Its own
// callee-saved registers are kept in its frame; the markers go into x19-x28 and d8-d15, fp
// stays equal to sp, and after the call each is compared with its marker again.
//
// unsigned CallLookupMarked(lookup = x0, name = x1, defaultCopy = x2, result = x3)
#include "tests/wine/host/marked_call_bits.h"

        .set    kFrameSize, 160

// A 64-bit value no code would leave in a register by chance, told apart by tag.
.macro marker reg, tag
        movz    \reg, #\tag
        movk    \reg, #0xA5C3, lsl #16
        movk    \reg, #0x5AF0, lsl #32
        movk    \reg, #0x7E81, lsl #48
.endm

// Sets bit in x11 when the last comparison found its two values unequal (x12 scratch).
.macro flag_if_ne bit
        cset    x12, ne
        orr     x11, x11, x12, lsl #\bit
.endm

// A pair of callee-saved registers kept in the frame at offset (op stp, seh regp or fregp),
// or taken back from it (op ldp).
.macro keep_pair op, seh, first, second, offset
        \op     \first, \second, [sp, #\offset]
        .seh_save_\seh \first, \offset
.endm

// Sets bit in x11 when reg differs from its marker (x10, x12 scratch).
.macro compare reg, tag, bit
        marker  x10, \tag
        cmp     \reg, x10
        flag_if_ne \bit
.endm

.macro compare_fp reg, tag, bit
        fmov    x12, \reg
        marker  x10, \tag
        cmp     x12, x10
        flag_if_ne \bit
.endm

        .text
        .p2align 2
        .globl  CallLookupMarked
        .def    CallLookupMarked; .scl 2; .type 32; .endef
        .seh_proc CallLookupMarked
CallLookupMarked:
        stp     x29, x30, [sp, #-kFrameSize]!
        .seh_save_fplr_x kFrameSize
        mov     x29, sp
        .seh_set_fp
        keep_pair stp, regp, x19, x20, 16
        keep_pair stp, regp, x21, x22, 32
        keep_pair stp, regp, x23, x24, 48
        keep_pair stp, regp, x25, x26, 64
        keep_pair stp, regp, x27, x28, 80
        keep_pair stp, fregp, d8, d9, 96
        keep_pair stp, fregp, d10, d11, 112
        keep_pair stp, fregp, d12, d13, 128
        keep_pair stp, fregp, d14, d15, 144
        .seh_endprologue
        mov     x9, x0
        mov     x0, x1
        mov     x1, x2
        mov     x8, x3
        marker  x19, 0x19
        marker  x20, 0x20
        marker  x21, 0x21
        marker  x22, 0x22
        marker  x23, 0x23
        marker  x24, 0x24
        marker  x25, 0x25
        marker  x26, 0x26
        marker  x27, 0x27
        marker  x28, 0x28
        marker  x10, 0xd8
        fmov    d8, x10
        marker  x10, 0xd9
        fmov    d9, x10
        marker  x10, 0xda
        fmov    d10, x10
        marker  x10, 0xdb
        fmov    d11, x10
        marker  x10, 0xdc
        fmov    d12, x10
        marker  x10, 0xdd
        fmov    d13, x10
        marker  x10, 0xde
        fmov    d14, x10
        marker  x10, 0xdf
        fmov    d15, x10
        blr     x9
        mov     x11, #0
        compare x19, 0x19, 0
        compare x20, 0x20, 1
        compare x21, 0x21, 2
        compare x22, 0x22, 3
        compare x23, 0x23, 4
        compare x24, 0x24, 5
        compare x25, 0x25, 6
        compare x26, 0x26, 7
        compare x27, 0x27, 8
        compare x28, 0x28, 9
        compare_fp d8, 0xd8, MARKED_FLOATING_POINT_BIT+0
        compare_fp d9, 0xd9, MARKED_FLOATING_POINT_BIT+1
        compare_fp d10, 0xda, MARKED_FLOATING_POINT_BIT+2
        compare_fp d11, 0xdb, MARKED_FLOATING_POINT_BIT+3
        compare_fp d12, 0xdc, MARKED_FLOATING_POINT_BIT+4
        compare_fp d13, 0xdd, MARKED_FLOATING_POINT_BIT+5
        compare_fp d14, 0xde, MARKED_FLOATING_POINT_BIT+6
        compare_fp d15, 0xdf, MARKED_FLOATING_POINT_BIT+7
        mov     x12, sp
        cmp     x12, x29
        flag_if_ne MARKED_STACK_BIT
        mov     x0, x11
        .seh_startepilogue
        mov     sp, x29
        .seh_set_fp
        keep_pair ldp, fregp, d14, d15, 144
        keep_pair ldp, fregp, d12, d13, 128
        keep_pair ldp, fregp, d10, d11, 112
        keep_pair ldp, fregp, d8, d9, 96
        keep_pair ldp, regp, x27, x28, 80
        keep_pair ldp, regp, x25, x26, 64
        keep_pair ldp, regp, x23, x24, 48
        keep_pair ldp, regp, x21, x22, 32
        keep_pair ldp, regp, x19, x20, 16
        ldp     x29, x30, [sp], #kFrameSize
        .seh_save_fplr_x kFrameSize
        .seh_endepilogue
        ret
        .seh_endproc
