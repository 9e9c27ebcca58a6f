/*
 * Keeps the folders, locks and log of a writing run or undo together and passes them to the free
 * functions that clear up after killed runs.
 */
#include "tagging/writing_session.h"

#include <utility>

#include "tagging/failure_sink.h"
#include "tagging/interrupted_runs.h"
#include "tagging/leftover_copies.h"

namespace korvalin {

// folders_ is declared before locks_ and so is set first: the locks read the log path from it
// because the parameter has been moved from by then.
WritingSession::WritingSession(const std::string& startPath, RunFolders folders,
                               RunObserver& observer)
    : folders_(std::move(folders)), observer_(observer), locks_(startPath, folders_.LogPath) {}

void WritingSession::StartLogBlock() { log_.StartBlock(folders_.LogPath); }

RunGuard::Sink WritingSession::Failures() { return LoggedFailures(log_, observer_); }

void WritingSession::AddLine(std::string_view text) { log_.AddLine(text, true); }

void WritingSession::EndLogBlock() { log_.EndBlock(); }

std::set<FileIdentity> WritingSession::RecoverInterruptedRuns(const std::string& startReal,
                                                              RunGuard& guard) {
    // The namespace is needed: the bare name would find this member function instead.
    return korvalin::RecoverInterruptedRuns(folders_.JournalFolder, startReal, log_, guard);
}

void WritingSession::RemoveLeftoverCopies(const TreeListing& listing, ListedFolders& folders) {
    korvalin::RemoveLeftoverCopies(listing, folders);
}

}  // namespace korvalin
