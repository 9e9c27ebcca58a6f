/*
 * Runs work under the stop signals and turns its outcome into an exit status.
 */
#include "cli/stoppable_work.h"

#include "base/error.h"
#include "cli/console.h"
#include "cli/exit_status.h"
#include "cli/printable.h"
#include "cli/signals.h"

namespace korvalin {

TerminalOptions TerminalOptionsFor(bool quiet, bool json, std::FILE* err) {
    return {.ShowProgress = !quiet && IsTerminal(err), .ReportErrors = !quiet, .Json = json};
}

std::optional<int> DoStoppable(std::FILE* err, const std::function<void()>& work) {
    // Its destructor puts the previous handling back on both return paths.
    const StopSignals stopSignals;
    try {
        work();
    } catch (const Failure& failure) {
        std::fprintf(err, "korvalin: %s\n", Printable(failure.Record().Description).c_str());
        return std::nullopt;
    }
    return StopSignals::Received();
}

int ExitStatusFor(std::int64_t errorEntries, int signal) {
    // A signal outranks error entries: SIGINT gives 130 even when errors were logged.
    if (signal != 0) return ExitStatusForSignal(signal);
    return errorEntries == 0 ? ExitClean : ExitErrors;
}

}  // namespace korvalin
