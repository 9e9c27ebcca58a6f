#pragma once

#include <cstdint>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "durable/start_rewrite_batch.h"
#include "durable/undo_record.h"
#include "tagging/run_folders.h"
#include "tagging/run_observer.h"
#include "tagging/undo_effects.h"
#include "tagging/writing_session.h"

namespace korvalin {

// An undo that writes: it locks its folder and log, logs every failure, first
// undoes what killed runs over its folder left unfinished, and puts back each
// change found as the run left it; what it cannot put back now stays in the
// record for another undo. Bytes at the start of a file go back in batches it
// commits; modes go back last, once every byte put back is durable: a file
// made read-only again before its bytes could be refused to the next undo, or
// run, that finishes the work of one that was cut short.
class WritingUndo final : public UndoEffects {
  public:
    // Takes the locks on `startPath` (whose real path is `startReal`) and the
    // log. Raises a Failure, having touched nothing, when they cannot be had.
    WritingUndo(const std::string& startPath, const std::string& startReal,
                const RunFolders& folders, RunObserver& observer);

    void StartLogBlock() override;
    RunGuard::Sink Failures() override;
    void Start(const FolderHandle& start, const UndoRecordReader& record, RunGuard& guard) override;

    FileAccess Access() const override { return FileAccess::ReadWriteIfAllowed; }
    bool ModeSettled(const std::string& relativePath) const override {
        return modes_.contains(relativePath);
    }
    bool MayPutBack(const FileHandle& file, const FileChange& change, const std::string& path,
                    RunGuard& guard) override;
    void PutBack(const FileChange& change, const std::string& path, FileHandle file,
                 UndoSummary& summary) override;
    void PutBackWhole(const FileChange& change, const std::string& path, const FolderHandle& folder,
                      const std::string& name, UndoSummary& summary) override;
    void Keep(const FileChange& change, RunGuard& guard) override;
    void AfterChange(UndoSummary& summary, RunGuard& guard) override;

    void Finish(FoldersBelowStart& folders, UndoSummary& summary, RunGuard& guard) override;

  private:
    // A mode to put back once the bytes are durable.
    struct ModeToPutBack {
        std::uint32_t Mode = 0;
        bool Due = false;  // its bytes are back
    };
    // What waits in the batch, by its place in the record: the old bytes it
    // holds once are enough.
    struct InBatch {
        std::string Path;
        std::uint64_t Index;
    };

    // Commits the bytes waiting in the batch; each file that fails is one
    // entry and one file fewer put back, and its change is kept.
    void Commit(UndoSummary& summary, RunGuard& guard);
    // Every byte put back is durable by now.
    void PutModesBack(FoldersBelowStart& folders, RunGuard& guard);

    WritingSession session_;
    std::string startPath_;
    std::string startReal_;
    StartRewriteBatch batch_;
    std::vector<InBatch> inBatch_;
    // The bytes the batch holds for its changes, which the undo keeps below
    // what a run's batch may hold: each comes with the bytes it replaces.
    static constexpr std::uint64_t MostBatchBytes = 16 * 1024 * 1024;
    std::uint64_t batchBytes_ = 0;
    const UndoRecordReader* record_ = nullptr;
    // What could not be put back stays for another undo; the rest is done.
    std::optional<UndoRecordRemainder> kept_;
    // One file per file system written to, to make what was written durable.
    std::map<std::uint64_t, FileHandle> touched_;
    // By path below the start folder.
    std::map<std::string, ModeToPutBack> modes_;
    // Files whose change by an interrupted run could not be undone: put back
    // now, they would lose what undoing that change needs.
    std::set<FileIdentity> unsettled_;
};

}  // namespace korvalin
