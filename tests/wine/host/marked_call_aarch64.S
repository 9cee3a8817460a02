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

// Sets bit in x11 when reg differs from its marker (x10, x12 scratch).
.macro compare reg, tag, bit
        marker  x10, \tag
        cmp     \reg, x10
        cset    x12, ne
        orr     x11, x11, x12, lsl #\bit
.endm

.macro compare_fp reg, tag, bit
        fmov    x12, \reg
        marker  x10, \tag
        cmp     x12, x10
        cset    x12, ne
        orr     x11, x11, x12, lsl #\bit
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
        cset    x12, ne
        orr     x11, x11, x12, lsl #MARKED_STACK_BIT
        mov     x0, x11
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
        .seh_endproc
