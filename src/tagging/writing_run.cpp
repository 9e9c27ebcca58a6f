/*
 * Carries out a run's changes so that they can be undone: the undo entries are made durable before
 * the batched rewrites they cover are committed. Start recovers killed runs, then hands the batch
 * and the recorder to the tag writer. BeforeTagging, AfterTagging and AfterFile follow for a file
 * in that order, sharing waitingBefore_ to tell whether tagging it queued a rewrite. Finish
 * commits what still waits, saves the playlists and closes the log block.
 */
#include "tagging/writing_run.h"

#include "base/path_functions.h"
#include "platform/app_files.h"
#include "runlog/log_time.h"
#include "runlog/regional_format.h"
#include "tagging/update_file_tag.h"

namespace korvalin {

namespace {

// The text before the log's last separator: its folder, "" for a log in the
// root.
std::string FolderOfLog(const std::string& logPath) {
    // Ends just past the last separator, so the folder is one character shorter: for "/a/run.log"
    // it ends at 3 and "/a" is returned, for "/run.log" at 1 and the result is empty.
    std::size_t at = logPath.size();
    while (at > 0 && !IsSeparator(logPath[at - 1])) --at;
    return logPath.substr(0, at == 0 ? std::string::npos : at - 1);
}

}  // namespace

// Keeps a reference to the options, which Listed reads later, so they must outlive the run.
WritingRun::WritingRun(const RunOptions& options, const std::string& startPath,
                       const RunFolders& folders, RunObserver& observer)
    : options_(options) {
    if (options.LogPath.empty()) MakePrivateFolder(FolderOfLog(folders.LogPath));
    session_.emplace(startPath, folders, observer);
    PrepareUndoFolder(folders.UndoFolder);
}

// The writer was handed pointers into this object, so it must still exist here and drop them
// before the batch and the recorder go. writer_ is null when Start never got as far as setting it.
WritingRun::~WritingRun() {
    if (writer_ == nullptr) return;
    writer_->WriteThrough(nullptr);
    writer_->RecordChangesIn(nullptr);
}

void WritingRun::StartLogBlock() { session_->StartLogBlock(); }

RunGuard::Sink WritingRun::Failures() { return session_->Failures(); }

TagObject& WritingRun::Start(TagObject& writer, const std::string& startReal, RunGuard& guard) {
    const RunFolders& folders = session_->Folders();
    // With no real path nothing is recovered and undo_ stays empty: Undo() then gives null and the
    // later steps record nothing.
    if (!startReal.empty()) {
        guard.Step([&] { unsettled_ = session_->RecoverInterruptedRuns(startReal, guard); });
    }
    startReal_ = startReal;
    batch_.emplace(folders.JournalFolder, startReal);
    if (!startReal.empty()) {
        undo_.emplace(folders.UndoFolder, startReal,
                      FormatTimestamp(LocalClockNow(), UserLocale()));
    }
    writer_ = &writer;
    writer.WriteThrough(&*batch_);
    writer.RecordChangesIn(Undo());
    return writer;
}

void WritingRun::Listed(const TreeListing& listing, ListedFolders& folders) {
    session_->RemoveLeftoverCopies(listing, folders);
    if (options_.PlaylistPerTopFolder) playlists_.emplace(listing);
}

bool WritingRun::BeforeTagging(FileHandle& file, std::string_view belowStart, RunGuard& guard) {
    if (unsettled_.contains(file.Status().Identity)) {
        guard.Report({errors::FileSystem, "RunTagging",
                      "Left alone: an interrupted run's change to it could not be undone yet (see "
                      "the entry before); it is tagged once a run has undone it."},
                     file.Path());
        return false;
    }
    // Comes before the file is made writable, so that the status taken up still has its former
    // mode; MakeWritableForTagging then reports the new one.
    if (undo_) undo_->TakeUp(belowStart, file.Status());
    waitingBefore_ = batch_->Size();
    MakeWritableForTagging(file, guard, Undo());
    return true;
}

void WritingRun::AfterTagging(const FolderHandle& folder, const std::string& name,
                              RunGuard& guard) {
    // The flag is true when tagging queued a rewrite that is still to be committed. waitingBefore_
    // must stay as it is here, since AfterFile makes the same comparison.
    if (undo_) guard.Step([&] { undo_->Done(folder, name, batch_->Size() > waitingBefore_); });
}

void WritingRun::AfterFile(std::string path, std::size_t folder, RunSummary& summary,
                           RunGuard& guard) {
    // With 3 rewrites waiting before and 4 now, the fourth is this file's. The path is copied
    // because the playlist may take the original below.
    if (batch_->Size() > waitingBefore_) waitingPaths_.push_back(path);
    waitingBefore_ = batch_->Size();
    // The path's last use: its playlist takes it over rather than a copy, so
    // that a large collection's paths are held once.
    if (playlists_) playlists_->Add(std::move(path), folder, guard);
    if (batch_->Full()) CommitBatch(summary, guard);
}

void WritingRun::CommitBatch(RunSummary& summary, RunGuard& guard) {
    if (batch_->Empty()) return;
    // Emptied up front, so that the next batch starts with no paths whether this one is committed
    // or dropped.
    std::vector<std::string> waiting = std::exchange(waitingPaths_, {});
    if (undo_) {
        try {
            undo_->Sync();
        } catch (...) {
            DropBatch(waiting, RunGuard::CurrentError(), summary, guard);
            return;
        }
    }
    for (StartRewriteBatch::Failed& failed : batch_->Commit()) {
        guard.Report(failed.Error, failed.Path);
        // The file was counted when its rewrite was queued: 10 written with 2 failures ends at 8.
        --summary.FilesWritten;
    }
    if (undo_) guard.Step([&] { undo_->SettleWaiting(); });
}

void WritingRun::DropBatch(const std::vector<std::string>& waiting, const ErrorRecord& why,
                           RunSummary& summary, RunGuard& guard) {
    // Without the entries that undo them on the disk, the changes are not
    // made at all: the files stay as they are.
    undo_->DropWaiting();
    batch_.reset();
    batch_.emplace(session_->Folders().JournalFolder, startReal_);
    // The batch the writer was given is gone, so it needs the new one before the next file is
    // tagged.
    writer_->WriteThrough(&*batch_);
    const ErrorRecord left{
        why.Number, why.Source,
        "Left as it is: what would undo its new tag cannot be recorded (" + why.Description + ")."};
    for (const std::string& path : waiting) {
        guard.Report(left, path);
        --summary.FilesWritten;
    }
}

void WritingRun::Finish(const FolderHandle& start, RunSummary& summary, RunGuard& guard) {
    // AfterFile commits only a full batch, so a last, partly filled one is committed here, for a
    // stopped run too.
    CommitBatch(summary, guard);
    if (summary.Stopped) {
        session_->AddLine("The run was stopped before its end; MP3 files taken up until then: " +
                          std::to_string(summary.Mp3Files) + ".");
    }
    // Playlists are given the recorder as well, so the record is synced again after them; the sync
    // in CommitBatch came earlier, or not at all when the batch was empty.
    if (playlists_) playlists_->SaveAll(start, guard, Undo());
    if (undo_) {
        // The entry names the record: no file is left changed without it.
        try {
            undo_->Sync();
        } catch (...) {
            guard.Report(RunGuard::CurrentError(),
                         UndoRecordPath(session_->Folders().UndoFolder, startReal_));
        }
        summary.UndoRecordBytes = undo_->Bytes();
    }
    guard.Step([&] { session_->EndLogBlock(); });
}

}  // namespace korvalin
