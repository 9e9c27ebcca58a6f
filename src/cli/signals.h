#pragma once

namespace korvalin {

// Ctrl-C (SIGINT) and SIGTERM while a run is at work: the first asks the run
// to stop before its next file, so that the log block is closed and the
// summary printed; the second ends the process at once, as the signal's
// default action would. Dying halfway is safe, since every file is written
// to a copy that replaces the original in one step. On Windows Ctrl+C and
// Ctrl+Break at the console count as SIGINT; closing the console ends the
// process as Windows does.
//
// The handlers are in place for the object's lifetime; one object at a time.
class StopSignals {
  public:
    StopSignals();
    ~StopSignals();
    StopSignals(const StopSignals&) = delete;
    StopSignals& operator=(const StopSignals&) = delete;

    // The first signal received, or 0.
    static int Received();
};

// The conventional exit status of a program that a signal ended: 128 plus its number.
inline constexpr int ExitStatusForSignal(int signal) { return 128 + signal; }

}  // namespace korvalin
