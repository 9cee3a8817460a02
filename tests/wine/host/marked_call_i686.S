// CallLookupMarked (marked_call.h) for i686: cdecl as 32-bit Windows compilers make it for a
// VARIANT result. The result's address is pushed as a hidden first argument, then the name and
// the default's 16 bytes; the callee must keep EBX, ESI, EDI and EBP, return the result's
// address in EAX, and leave every argument for the caller to remove. EBP holds this frame's
// stack pointer across the call.
//
// unsigned __cdecl CallLookupMarked(lookup, name, defaultCopy, result)
#include "tests/wine/host/marked_call_bits.h"

        // The outgoing arguments: the result's address, the name, the default's copy.
        .set    kOutgoing, 24
        // This function's own arguments, above the outgoing ones, four saved registers and
        // the return address.
        .set    kLookup, kOutgoing + 20
        .set    kName, kOutgoing + 24
        .set    kDefaultCopy, kOutgoing + 28
        .set    kResult, kOutgoing + 32

// A 32-bit value no code would leave in a register by chance, told apart by tag.
.macro marker reg, tag
        movl    $(0xA5C30000 + \tag), \reg
.endm

// Sets bit in EDX when the last comparison found its two values unequal (ECX scratch; the
// flags survive the mov).
.macro flag_if_ne bit
        movl    $0, %ecx
        setne   %cl
        shll    $\bit, %ecx
        orl     %ecx, %edx
.endm

// Sets bit in EDX when reg differs from its marker (ECX scratch).
.macro compare reg, tag, bit
        cmpl    $(0xA5C30000 + \tag), \reg
        flag_if_ne \bit
.endm

        .text
        .p2align 4
        .globl  _CallLookupMarked
        .def    _CallLookupMarked; .scl 2; .type 32; .endef
_CallLookupMarked:
        pushl   %ebp
        pushl   %ebx
        pushl   %esi
        pushl   %edi
        subl    $kOutgoing, %esp
        movl    kResult(%esp), %ecx
        movl    %ecx, 0(%esp)
        movl    kName(%esp), %ecx
        movl    %ecx, 4(%esp)
        movl    kDefaultCopy(%esp), %edx
        movl    0(%edx), %ecx
        movl    %ecx, 8(%esp)
        movl    4(%edx), %ecx
        movl    %ecx, 12(%esp)
        movl    8(%edx), %ecx
        movl    %ecx, 16(%esp)
        movl    12(%edx), %ecx
        movl    %ecx, 20(%esp)
        movl    kLookup(%esp), %eax
        marker  %ebx, 0x01
        marker  %esi, 0x02
        marker  %edi, 0x03
        movl    %esp, %ebp
        calll   *%eax
        xorl    %edx, %edx
        // The result's address comes back in EAX.
        cmpl    kResult(%esp), %eax
        flag_if_ne MARKED_RESULT_ADDRESS_BIT
        compare %ebx, 0x01, 0
        compare %esi, 0x02, 1
        compare %edi, 0x03, 2
        cmpl    %esp, %ebp
        flag_if_ne MARKED_STACK_BIT
        movl    %edx, %eax
        addl    $kOutgoing, %esp
        popl    %edi
        popl    %esi
        popl    %ebx
        popl    %ebp
        retl
