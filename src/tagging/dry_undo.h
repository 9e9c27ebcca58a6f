#pragma once

#include <set>
#include <string>

#include "tagging/run_observer.h"
#include "tagging/undo_effects.h"

namespace korvalin {

// An undo that writes nothing at all, not even a lock, a log or what is left
// of the record, and so excludes no one: it reads each changed file without
// asking to write it and reports to the observer what it would put back
// (WouldRestore) and each failure (DryRunFailure).
class DryUndo final : public UndoEffects {
  public:
    explicit DryUndo(RunObserver& observer) : observer_(observer) {}

    void StartLogBlock() override {}
    RunGuard::Sink Failures() override;
    void Start(const FolderHandle&, const UndoRecordReader&, RunGuard&) override {}

    FileAccess Access() const override { return FileAccess::Read; }
    bool ModeSettled(const std::string& relativePath) const override;
    bool MayPutBack(const FileHandle&, const FileChange&, const std::string&, RunGuard&) override {
        return true;
    }
    void PutBack(const FileChange& change, const std::string& path, FileHandle file,
                 UndoSummary& summary) override;
    void PutBackWhole(const FileChange& change, const std::string& path, const FolderHandle& folder,
                      const std::string& name, UndoSummary& summary) override;
    void Keep(const FileChange&, RunGuard&) override {}
    void AfterChange(UndoSummary&, RunGuard&) override {}

    void Finish(FoldersBelowStart&, UndoSummary&, RunGuard&) override {}

  private:
    RunObserver& observer_;
    // The files it would put back, by path below the start folder: their
    // modes would be settled.
    std::set<std::string> wouldPutBack_;
};

}  // namespace korvalin
