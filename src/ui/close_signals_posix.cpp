#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>

#include "ui/close_signals.h"

namespace korvalin {

namespace {

constexpr std::array<int, 3> CloseSignalNumbers = {SIGTERM, SIGINT, SIGHUP};

// The pipe's ends, shared with the handler, which can reach nothing else.
int pipeEnds[2] = {-1, -1};

extern "C" void OnCloseSignal(int) {
    const char byte = 1;
    // A full pipe already holds a request; nothing is lost by dropping this.
    [[maybe_unused]] const ssize_t written = ::write(pipeEnds[1], &byte, 1);
}

}  // namespace

CloseSignals::CloseSignals() {
    if (::pipe2(pipeEnds, O_CLOEXEC | O_NONBLOCK) != 0) return;
    notifier_ = std::make_unique<QSocketNotifier>(pipeEnds[0], QSocketNotifier::Read);
    connect(notifier_.get(), &QSocketNotifier::activated, this, [this] {
        char bytes[16];
        while (::read(pipeEnds[0], bytes, sizeof bytes) > 0) {
        }
        emit Received();
    });
    struct sigaction action {};
    action.sa_handler = OnCloseSignal;
    ::sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int signal : CloseSignalNumbers) ::sigaction(signal, &action, nullptr);
}

CloseSignals::~CloseSignals() {
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    ::sigemptyset(&action.sa_mask);
    for (const int signal : CloseSignalNumbers) ::sigaction(signal, &action, nullptr);
    notifier_.reset();
    for (int& end : pipeEnds) {
        if (end >= 0) ::close(end);
        end = -1;
    }
}

}  // namespace korvalin
