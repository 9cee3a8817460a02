// What every Windows test program does first: a crash on any of its threads ends it with a
// code of its own and a line that says so. Under Wine 8, a fault on a thread other than the
// main one may end the process with 0, and a stack overflow there ends only that thread with
// 0 while the rest runs on: either would read as a pass.
#pragma once

#include <windows.h>

namespace crash_filter {

// The exit code of a test program that crashed.
inline constexpr UINT kExitCode = 3;

// Makes an unhandled exception, and a stack overflow before any handler sees it, print "crash
// 0x<code>: the test program ends" to stderr and end the process with kExitCode.
void Install();

}  // namespace crash_filter
