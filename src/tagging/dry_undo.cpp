/*
 * Counts and reports what an undo would put back, and remembers the changed files so that
 * ModeSettled can answer for them later.
 */
#include "tagging/dry_undo.h"

#include "tagging/failure_sink.h"

namespace korvalin {

RunGuard::Sink DryUndo::Failures() { return DryRunFailures(observer_); }

bool DryUndo::ModeSettled(const std::string& relativePath) const {
    return wouldPutBack_.contains(relativePath);
}

void DryUndo::PutBack(const FileChange& change, const std::string& path, FileHandle /*file*/,
                      UndoSummary& summary) {
    // Keyed by the record's own path, which ModeSettled is asked about, and not by `path`, which
    // is only reported.
    wouldPutBack_.insert(change.Path);
    ++summary.FilesRestored;
    observer_.WouldRestore(path);
}

void DryUndo::PutBackWhole(const FileChange& /*change*/, const std::string& path,
                           const FolderHandle& /*folder*/, const std::string& /*name*/,
                           UndoSummary& summary) {
    ++summary.PlaylistsRestored;
    observer_.WouldRestore(path);
}

}  // namespace korvalin
