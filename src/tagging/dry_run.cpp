/*
 * Puts a recording tag object in front of the real writer, so that changes and failures alike end
 * at the observer.
 */
#include "tagging/dry_run.h"

#include <vector>

#include "tagging/failure_sink.h"

namespace korvalin {

RunGuard::Sink DryRun::Failures() { return DryRunFailures(observer_); }

TagObject& DryRun::Start(TagObject& writer, const std::string& /*startReal*/, RunGuard& /*guard*/) {
    tag_.emplace(writer, [this](const std::string& file, const std::vector<FieldChange>& changes) {
        observer_.WouldChange(file, changes);
    });
    return *tag_;
}

}  // namespace korvalin
