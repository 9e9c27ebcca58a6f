/*
 * Has the journals' unfinished rewrites undone and turns each outcome into a log line, an error
 * entry or nothing. The entries go through the guard under the rewrite's own path, since no
 * current file applies here. Only failed undos reach the returned set.
 */
#include "tagging/interrupted_runs.h"

#include "base/error.h"
#include "durable/start_rewrite_journal.h"

namespace korvalin {

namespace {
constexpr const char* Source = "RunTagging";
}  // namespace

std::set<FileIdentity> RecoverInterruptedRuns(const std::string& journalFolder,
                                              const std::string& startReal, RunLog& log,
                                              RunGuard& guard) {
    using Outcome = UndoneRewrite::Outcome;
    std::set<FileIdentity> unsettled;
    for (const UndoneRewrite& undone : RecoverInterruptedRewrites(journalFolder, startReal)) {
        switch (undone.What) {
            case Outcome::Restored:
                log.AddLine("Restored after an interrupted run: " + undone.Path +
                                " has the tag it had before that run again.",
                            true);
                break;
            // Nothing was changed, so there is nothing to tell.
            case Outcome::Untouched:
                break;
            // Reported, but not held back: the identity stays out of the set, so this run may
            // still write the file.
            case Outcome::LeftAlone:
                guard.Report({errors::FileSystem, Source,
                              "An interrupted run's change was not undone: " + undone.Reason},
                             undone.Path);
                break;
            case Outcome::Failed:
                // The identity, not the path, is kept, so the file can be recognised under another
                // name too.
                unsettled.insert(undone.Identity);
                guard.Report({errors::FileSystem, Source,
                              "An interrupted run's change could not be undone; the next run "
                              "tries again: " +
                                  undone.Reason},
                             undone.Path);
                break;
            case Outcome::Damaged:
                guard.Report({errors::FileSystem, Source,
                              "The journal of an interrupted run is damaged: " + undone.Reason},
                             undone.Path);
                break;
        }
    }
    return unsettled;
}

}  // namespace korvalin
