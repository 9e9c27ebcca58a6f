#pragma once

#include <set>
#include <string>
#include <string_view>

#include "platform/file_access.h"
#include "platform/run_lock.h"
#include "platform/tree_listing.h"
#include "runlog/run_log.h"
#include "tagging/run_folders.h"
#include "tagging/run_guard.h"
#include "tagging/run_observer.h"

namespace korvalin {

// What a writing run and a writing undo share before either touches a file,
// and hold until they end: the locks that keep every other run out of the
// start folder and the log, the block in the log, and the clearing up after
// runs that were killed, which only the holder of those locks may do. The
// dry forms have none of it: they lock nothing and write nothing.
class WritingSession {
  public:
    // Takes the locks on `startPath` and on folders.LogPath. Raises a Failure,
    // having touched nothing, when another run holds either or the log is
    // refused (RunLocks).
    WritingSession(const std::string& startPath, RunFolders folders, RunObserver& observer);

    const RunFolders& Folders() const { return folders_; }

    // Starts the block in the log; raises a Failure when it cannot be written.
    void StartLogBlock();
    // Where failures go: an entry in the log, and the observer.
    RunGuard::Sink Failures();
    // A line with the time in the block.
    void AddLine(std::string_view text);
    // Ends the block; raises a Failure when it cannot be written.
    void EndLogBlock();

    // Undoes what runs over the start folder, whose real path is `startReal`,
    // left unfinished when they were killed (RecoverInterruptedRuns, with the
    // journals of Folders()). Returns the files whose change could not be
    // undone: nothing may write them until a later run has undone it.
    std::set<FileIdentity> RecoverInterruptedRuns(const std::string& startReal, RunGuard& guard);
    // Removes the copies that a run or an undo killed while replacing a file
    // left behind in `listing`.
    void RemoveLeftoverCopies(const TreeListing& listing, ListedFolders& folders);

  private:
    RunFolders folders_;
    RunObserver& observer_;
    RunLocks locks_;
    RunLog log_;
};

}  // namespace korvalin
