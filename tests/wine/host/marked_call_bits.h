// The bits of CallLookupMarked's answer (marked_call.h), read by its assembly too: one per
// callee-saved general register from bit 0, one per callee-saved floating-point or vector
// register from MARKED_FLOATING_POINT_BIT, and two for the stack and the result's address.
#pragma once

#define MARKED_FLOATING_POINT_BIT 16
#define MARKED_STACK_BIT 28           // the stack or frame pointer moved
#define MARKED_RESULT_ADDRESS_BIT 29  // x86: the result's address not returned in RAX or EAX
