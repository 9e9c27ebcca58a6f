/*
 * Builds the callbacks that a RunGuard calls for each failure; they hold references, so the log
 * and the observer must outlive them.
 */
#include "tagging/failure_sink.h"

#include <string>

namespace korvalin {

namespace {

std::string Describe(const ErrorRecord& error) {
    return error.Description + " (" + error.Source + ", " + std::to_string(error.Number) + ")";
}

}  // namespace

RunGuard::Sink LoggedFailures(RunLog& log, RunObserver& observer) {
    return [&log, &observer](const ErrorRecord& error, const std::string& text) {
        // The log comes first: if it throws, the observer is not told, and RunGuard::Report
        // swallows the exception.
        log.AddError(error, text, "");
        observer.ErrorLogged(text, Describe(error));
    };
}

RunGuard::Sink DryRunFailures(RunObserver& observer) {
    return [&observer](const ErrorRecord& error, const std::string& text) {
        observer.DryRunFailure(text, Describe(error));
    };
}

}  // namespace korvalin
