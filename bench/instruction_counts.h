// For callgrind: each case's calls, library and bare, in blocks of their own whose instruction
// counts callgrind dumps separately ("Library/StringAnswer", ...). Instruction counts don't
// depend on what else the machine is doing, so they give the ratio where timings are noisy.
// Outside valgrind the client requests do nothing and this just runs the calls.
#pragma once

namespace bench {

// Runs calls lookups per case and side, after one call to warm up.
void RunForInstructionCounts(int calls);

}  // namespace bench
