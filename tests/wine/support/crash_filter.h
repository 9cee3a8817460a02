// What every Windows test program does first: a crash on any of its threads ends it with a
// code of its own and a line that says so. Under Wine, a process that dies of an unhandled
// exception may still exit with 0 (seen when it has more threads than the main one), which
// would read as a pass.
#pragma once

#include <windows.h>

namespace crash_filter {

// The exit code of a test program that crashed.
inline constexpr UINT kExitCode = 3;

// Makes the process's unhandled-exception filter print "unhandled exception 0x<code>: the
// test program ends" to stderr and end the process with kExitCode.
void Install();

}  // namespace crash_filter
