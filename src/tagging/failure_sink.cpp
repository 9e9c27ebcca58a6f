#include "tagging/failure_sink.h"

#include <string>

namespace korvalin {

namespace {

std::string Describe(const ErrorRecord& error) {
    return error.Description + " (" + error.Source + ", " + std::to_string(error.Number) + ")";
}

}  // namespace

RunGuard::Sink FailureSink(RunLog& log, RunObserver& observer, bool dryRun) {
    return [&log, &observer, dryRun](const ErrorRecord& error, const std::string& text) {
        if (dryRun) {
            observer.DryRunFailure(text, Describe(error));
        } else {
            log.AddError(error, text, "");
            observer.ErrorLogged(text, Describe(error));
        }
    };
}

}  // namespace korvalin
