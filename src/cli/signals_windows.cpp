#include <windows.h>

#include <atomic>
#include <csignal>

#include "cli/signals.h"

namespace korvalin {

namespace {

// Windows calls the handler on a thread of its own, so the run reads what it
// wrote through an atomic.
std::atomic<int> receivedSignal{0};
bool installed = false;

BOOL WINAPI OnConsoleControl(DWORD event) {
    switch (event) {
        case CTRL_C_EVENT:
        case CTRL_BREAK_EVENT: {
            // Ctrl+Break is the interrupt a program can send to another's
            // process group; both stand for SIGINT, and so for status 130.
            int none = 0;
            if (receivedSignal.compare_exchange_strong(none, SIGINT)) return TRUE;
            // Asked twice: not handled here, so the next handler, the
            // system's own, ends the process at once.
            return FALSE;
        }
        default:
            // The console closing, the user logging off, the system shutting
            // down: Windows ends the process whatever a handler does, and
            // every file is written so that dying halfway is safe.
            return FALSE;
    }
}

}  // namespace

StopSignals::StopSignals() {
    receivedSignal = 0;
    // A Ctrl+C that was ignored when we started (a process group of its own)
    // stays ignored: Windows passes ignored events to no handler.
    installed = ::SetConsoleCtrlHandler(OnConsoleControl, TRUE) != 0;
}

StopSignals::~StopSignals() {
    if (installed) ::SetConsoleCtrlHandler(OnConsoleControl, FALSE);
    installed = false;
}

int StopSignals::Received() { return receivedSignal.load(); }

}  // namespace korvalin
