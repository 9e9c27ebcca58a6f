#pragma once

#include <string>

#include "base/error.h"
#include "platform/run_lock.h"

namespace korvalin::test {

// "<number> <source>: <message>" of the refusal, or empty when the locks were taken.
inline std::string TryLocks(const std::string& folder, const std::string& log) {
    try {
        const RunLocks locks(folder, log);
        return {};
    } catch (const Failure& failure) {
        const ErrorRecord& record = failure.Record();
        return std::to_string(record.Number) + " " + record.Source + ": " + record.Description;
    }
}

}  // namespace korvalin::test
