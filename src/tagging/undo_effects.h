#pragma once

#include <string>

#include "durable/undo_record.h"
#include "platform/file_access.h"
#include "tagging/folders_below_start.h"
#include "tagging/run_guard.h"
#include "tagging/undo_summary.h"

namespace korvalin {

// What an undo does besides reading, chosen once when it starts: a writing
// undo (WritingUndo) locks, logs and puts back the bytes, playlists and modes
// of the changes found as the run left them; a dry undo (DryUndo) writes
// nothing at all and reports what it would put back. UndoLastRun calls the
// members in this order, the per-change ones for each change of the record
// that they concern.
class UndoEffects {
  public:
    virtual ~UndoEffects() = default;

    // Starts the undo's block in its log (the busy pointer is on by then).
    virtual void StartLogBlock() = 0;
    // Where the undo's failures go.
    virtual RunGuard::Sink Failures() = 0;
    // Before the first change is looked at; `record` is the record undone,
    // and lives on until Finish.
    virtual void Start(const FolderHandle& start, const UndoRecordReader& record,
                       RunGuard& guard) = 0;

    // How each changed file is opened.
    virtual FileAccess Access() const = 0;
    // Whether the mode of the file `relativePath` below the start folder is
    // settled by an earlier change: a later run that changed modes alone
    // added its changes to the record, and the mode to put back is the one
    // from before both.
    virtual bool ModeSettled(const std::string& relativePath) const = 0;
    // The file of `change`, opened, before what it is now is looked at;
    // `path` is where it lies. False: the file is left for another undo (the
    // effects have said why).
    virtual bool MayPutBack(const FileHandle& file, const FileChange& change,
                            const std::string& path, RunGuard& guard) = 0;
    // A file found as the run left it, at `path`, opened as `file`.
    virtual void PutBack(const FileChange& change, const std::string& path, FileHandle file,
                         UndoSummary& summary) = 0;
    // A playlist found as the run left it: `name` in `folder`, at `path`.
    virtual void PutBackWhole(const FileChange& change, const std::string& path,
                              const FolderHandle& folder, const std::string& name,
                              UndoSummary& summary) = 0;
    // A change that is not done now: it stays for another undo.
    virtual void Keep(const FileChange& change, RunGuard& guard) = 0;
    // After each change the undo reached, put back or not (those left when
    // it was stopped are only kept).
    virtual void AfterChange(UndoSummary& summary, RunGuard& guard) = 0;

    // After the last change; `folders` are those the changes were found in.
    virtual void Finish(FoldersBelowStart& folders, UndoSummary& summary, RunGuard& guard) = 0;
};

}  // namespace korvalin
