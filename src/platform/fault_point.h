#pragma once

// Crash trials: a test build ends the process, as a kill -9 would, right after
// a chosen step of a write that must survive a crash, so that a test can check
// what the next run finds. The environment variable KORVALIN_CRASH_AFTER names
// the step, optionally followed by "#N" for its N-th passage (default 1).
// Builds for users (KORVALIN_CRASH_TRIALS off) have no such switch.
namespace korvalin {

#ifdef KORVALIN_CRASH_TRIALS
void FaultPoint(const char* step);
// Ends the process there and then, with no clean-up of any kind: SIGKILL, or
// TerminateProcess on Windows (exit code 9, for kill -9).
[[noreturn]] void EndAtOnce();
#else
inline void FaultPoint(const char*) {}
#endif

}  // namespace korvalin
