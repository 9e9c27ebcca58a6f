#pragma once

#include <cstddef>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "durable/start_rewrite_batch.h"
#include "durable/undo_record.h"
#include "tagging/run_effects.h"
#include "tagging/run_folders.h"
#include "tagging/run_observer.h"
#include "tagging/run_options.h"
#include "tagging/top_level_playlists.h"
#include "tagging/writing_session.h"

namespace korvalin {

// A run that writes: it locks its folder and log, logs every failure, first
// undoes what killed runs over its folders left unfinished, records what undoes
// it before each change, makes each MP3 file writable, lets the tag writer
// queue its longer writes in batches it commits, and writes the playlists.
class WritingRun final : public RunEffects {
  public:
    // Takes the locks and readies the undo record's folder: a run that could
    // not be undone does not start. Raises a Failure, having touched nothing
    // else, when either cannot be had.
    WritingRun(const RunOptions& options, const std::string& startPath, const RunFolders& folders,
               RunObserver& observer);
    // Lets go of the tag writer, however the run ends.
    ~WritingRun() override;
    WritingRun(const WritingRun&) = delete;
    WritingRun& operator=(const WritingRun&) = delete;

    void StartLogBlock() override;
    RunGuard::Sink Failures() override;
    TagObject& Start(TagObject& writer, const std::string& startReal, RunGuard& guard) override;
    void Listed(const TreeListing& listing, ListedFolders& folders) override;

    FileAccess Access() const override { return FileAccess::ReadWriteIfAllowed; }
    bool BeforeTagging(FileHandle& file, std::string_view belowStart, RunGuard& guard) override;
    void AfterTagging(const FolderHandle& folder, const std::string& name,
                      RunGuard& guard) override;
    void AfterFile(std::string path, std::size_t folder, RunSummary& summary,
                   RunGuard& guard) override;

    void Finish(const FolderHandle& start, RunSummary& summary, RunGuard& guard) override;

  private:
    UndoRecorder* Undo() { return undo_ ? &*undo_ : nullptr; }
    // Commits the changes waiting in the batch once the entries that undo
    // them are durable; each that fails is one entry and one file fewer written.
    void CommitBatch(RunSummary& summary, RunGuard& guard);
    // Drops the changes waiting in the batch, `waiting`, whose entries could
    // not be made durable for `why`: one entry and one file fewer written each.
    void DropBatch(const std::vector<std::string>& waiting, const ErrorRecord& why,
                   RunSummary& summary, RunGuard& guard);

    const RunOptions& options_;
    // Taken once the log's folder is there: the locks open the log.
    std::optional<WritingSession> session_;
    // Changes that take more than one write are made and flushed a batch at a
    // time; what fails when the batch is committed is one entry per file.
    std::optional<StartRewriteBatch> batch_;
    // What the run replaces is recorded before it is replaced, so that the
    // run can be undone, even when it is killed; none when the start folder's
    // real path is unknown.
    std::optional<UndoRecorder> undo_;
    std::optional<TopLevelPlaylists> playlists_;
    // Files whose change by an interrupted run could not be undone: written
    // now, they would lose what undoing it puts back.
    std::set<FileIdentity> unsettled_;
    TagObject* writer_ = nullptr;
    std::string startReal_;
    // The batch's size before the file at hand was tagged, and the paths of
    // the files whose changes wait in it.
    std::size_t waitingBefore_ = 0;
    std::vector<std::string> waitingPaths_;
};

}  // namespace korvalin
