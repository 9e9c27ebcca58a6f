#include <signal.h>

#include <csignal>
#include <iterator>

#include "cli/signals.h"

namespace korvalin {

namespace {

constexpr int StopSignalNumbers[] = {SIGINT, SIGTERM};

// Written only by the handler, which may do nothing but async-signal-safe work.
volatile std::sig_atomic_t receivedSignal = 0;

struct sigaction previous[std::size(StopSignalNumbers)];
bool installed[std::size(StopSignalNumbers)] = {};

extern "C" void OnStopSignal(int signal) {
    if (receivedSignal == 0) {
        receivedSignal = signal;
        return;
    }
    // Asked twice: the user wants it gone now. The signal stays blocked while
    // this handler runs, so the raised one takes its default action (the
    // process ends by it) as soon as the handler returns.
    struct sigaction defaultAction {};
    defaultAction.sa_handler = SIG_DFL;
    ::sigemptyset(&defaultAction.sa_mask);
    ::sigaction(signal, &defaultAction, nullptr);
    ::raise(signal);
}

}  // namespace

StopSignals::StopSignals() {
    receivedSignal = 0;
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    ::sigemptyset(&action.sa_mask);
    // Either signal holds off the other while its handler runs.
    for (const int signal : StopSignalNumbers) ::sigaddset(&action.sa_mask, signal);
    // No SA_RESTART: nothing here waits on a slow device, and an interrupted
    // call that fails is reported like any other failure.
    action.sa_flags = 0;
    for (std::size_t i = 0; i < std::size(StopSignalNumbers); ++i) {
        // A signal that was ignored when we started (a background job of a
        // shell without job control) stays ignored.
        installed[i] = ::sigaction(StopSignalNumbers[i], nullptr, &previous[i]) == 0 &&
                       previous[i].sa_handler != SIG_IGN &&
                       ::sigaction(StopSignalNumbers[i], &action, nullptr) == 0;
    }
}

StopSignals::~StopSignals() {
    for (std::size_t i = 0; i < std::size(StopSignalNumbers); ++i) {
        if (installed[i]) ::sigaction(StopSignalNumbers[i], &previous[i], nullptr);
    }
}

int StopSignals::Received() { return receivedSignal; }

}  // namespace korvalin
