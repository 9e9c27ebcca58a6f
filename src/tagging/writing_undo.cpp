/*
 * Puts a recorded run's changes back, contents first and file modes last. A change at a file's end
 * is written at once, one at its start waits in a batch for Commit, and a playlist is replaced or
 * removed whole. modes_ gathers the mode each file is to get back, while changes that MayPutBack
 * turns away or a commit fails on are handed to Keep for a later undo. Start must come before
 * these steps, as it sets record_ and kept_, and Finish after them.
 */
#include "tagging/writing_undo.h"

#include <utility>

#include "base/error.h"
#include "base/path_functions.h"
#include "platform/fault_point.h"
#include "platform/tree_listing.h"
#include "tagging/undo_change.h"

namespace korvalin {

namespace {

constexpr const char* Source = "Undo";

// The size is compared as well as the first bytes, since a file can begin with the old bytes and
// still have another length.
bool StartsAsBefore(const FileChange& change, const FileHandle& file) {
    return file.CurrentSize() == change.SizeBefore &&
           FirstBytes(file, change.OldBytes.size()) == change.OldBytes;
}

}  // namespace

WritingUndo::WritingUndo(const std::string& startPath, const std::string& startReal,
                         const RunFolders& folders, RunObserver& observer)
    : session_(startPath, folders, observer),
      startPath_(startPath),
      startReal_(startReal),
      batch_(folders.JournalFolder, startReal) {}

void WritingUndo::StartLogBlock() { session_.StartLogBlock(); }

RunGuard::Sink WritingUndo::Failures() { return session_.Failures(); }

void WritingUndo::Start(const FolderHandle& start, const UndoRecordReader& record,
                        RunGuard& guard) {
    guard.Step([&] { unsettled_ = session_.RecoverInterruptedRuns(startReal_, guard); });
    // The undo lists no tree of its own: the copies that a run or an undo
    // left when it was killed are looked for in the whole of it.
    guard.Step([&] {
        const TreeListing listing = ListTree(start, true, false, [](auto&, auto&) {});
        ListedFolders folders(start, listing);
        session_.RemoveLeftoverCopies(listing, folders);
    });
    session_.AddLine("Undoing the run of " + record.RunStarted() + " on " + startPath_ + ".");
    // Only a pointer is kept, so the record must outlive the last Commit, which reads failed
    // changes from it again.
    record_ = &record;
    // Carries the undone run's own start time, not the time of this undo.
    kept_.emplace(session_.Folders().UndoFolder, startReal_, record.RunStarted());
}

bool WritingUndo::MayPutBack(const FileHandle& file, const FileChange& change,
                             const std::string& path, RunGuard& guard) {
    if (!unsettled_.contains(file.Status().Identity)) return true;
    guard.Report({errors::FileSystem, Source,
                  "Left as it is for now: an interrupted run's change to it could not be "
                  "undone yet (see the entry before); the next undo puts it back once a "
                  "run has undone that change."},
                 path);
    // Turning the file away is not enough: without this its change would not be among those kept
    // for the next undo.
    Keep(change, guard);
    return false;
}

void WritingUndo::PutBack(const FileChange& change, const std::string& /*path*/, FileHandle file,
                          UndoSummary& summary) {
    switch (change.Part) {
        case ChangedPart::ModeOnly:
            break;
        case ChangedPart::End: {
            // A file left read-only by an undo cut short is written as
            // the run wrote it: its mode goes back at the end.
            file.MakeWritable();
            // With a size before of 5000 and 100 old bytes, these go back at offset 4900, and a
            // file that is now 5100 long is then cut to 5000. With no old bytes, only the cut is
            // needed. Doing it twice gives the same result.
            if (!change.OldBytes.empty()) {
                file.WriteAt(change.SizeBefore - change.OldBytes.size(), change.OldBytes);
            }
            if (file.CurrentSize() > change.SizeBefore) file.Truncate(change.SizeBefore);
            break;
        }
        case ChangedPart::Start: {
            // Nothing to rewrite: the file goes on to the steps after the switch, so its mode is
            // due at once and it still counts as restored.
            if (StartsAsBefore(change, file)) break;
            file.MakeWritable();
            const std::string current = FirstBytes(file, change.NewLength);
            // Old and current bytes both count towards the limit that AfterChange checks.
            batchBytes_ += current.size() + change.OldBytes.size();
            batch_.Add(std::move(file), change.OldBytes, current);
            // The index, rather than the bytes, is remembered, so that Commit can fetch the change
            // from the record if its rewrite fails.
            inBatch_.push_back({change.Path, record_->LastIndex()});
            modes_[change.Path] = {change.ModeBefore, false};  // due once committed
            ++summary.FilesRestored;                           // unless its batch fails
            // Leaves before the steps below: the handle now belongs to the batch, and the mode
            // must wait for the commit.
            return;
        }
        case ChangedPart::Whole:
            return;
    }
    modes_[change.Path] = {change.ModeBefore, true};
    FaultPoint("undo-file-restored");
    ++summary.FilesRestored;
    // One handle per device is enough, since Finish uses it to flush the whole file system; for a
    // device already present nothing is inserted.
    touched_.try_emplace(file.Status().Identity.Device, std::move(file));
}

void WritingUndo::PutBackWhole(const FileChange& change, const std::string& /*path*/,
                               const FolderHandle& folder, const std::string& name,
                               UndoSummary& summary) {
    if (change.ExistedBefore) {
        folder.ReplaceFile(name, change.OldBytes);
    } else if (!folder.RemoveFile(name)) {
        // Thrown before the count below goes up, so a playlist that stays is not reported as
        // restored.
        throw Failure(errors::FileSystem, Source, "The playlist the run made cannot be removed.");
    }
    FaultPoint("undo-file-restored");
    ++summary.PlaylistsRestored;
}

void WritingUndo::Keep(const FileChange& change, RunGuard& guard) {
    guard.Step([&] { kept_->Keep(change); });
}

void WritingUndo::AfterChange(UndoSummary& summary, RunGuard& guard) {
    // Either limit sends the batch off, so a few files with long starts are committed before their
    // bytes pile up.
    if (batch_.Full() || batchBytes_ >= MostBatchBytes) Commit(summary, guard);
}

void WritingUndo::Commit(UndoSummary& summary, RunGuard& guard) {
    if (batch_.Empty()) return;
    std::vector<InBatch> committed = std::exchange(inBatch_, {});
    batchBytes_ = 0;
    // PutBack has already counted these files, so each failure takes one off: of 5 queued with 1
    // failing, 4 stay counted and get their modes back.
    for (StartRewriteBatch::Failed& failed : batch_.Commit()) {
        guard.Report(failed.Error, failed.Path);
        --summary.FilesRestored;
        std::erase_if(committed, [&](const InBatch& change) {
            // The batch reports full paths while the changes hold paths relative to the start
            // folder, so they are joined before comparing.
            if (JoinPath(startPath_, change.Path) != failed.Path) return false;
            // Its mode stays as the run left it, for the undo that finishes it.
            modes_.erase(change.Path);
            if (const std::optional<FileChange> kept = record_->At(change.Index)) {
                Keep(*kept, guard);
            }
            return true;
        });
    }
    // Only the changes that did not fail are left in the list by now.
    for (const InBatch& change : committed) modes_[change.Path].Due = true;
}

// Runs after all content writes, because those make files writable and a mode set earlier would be
// lost. Each file is opened afresh for reading only, and one that fails is logged under its path
// without holding up the rest.
void WritingUndo::PutModesBack(FoldersBelowStart& folders, RunGuard& guard) {
    for (const auto& [relative, mode] : modes_) {
        if (!mode.Due) continue;
        guard.CurrentFile(JoinPath(startPath_, relative));
        guard.Step([&, &relative = relative, wanted = mode.Mode] {
            const auto [folderPath, name] = SplitFolderAndName(relative);
            FileHandle file = folders.Open(folderPath).OpenFile(name, FileAccess::Read);
            if (file.Status().Mode != wanted) file.SetMode(wanted);
        });
    }
    modes_.clear();
}

void WritingUndo::Finish(FoldersBelowStart& folders, UndoSummary& summary, RunGuard& guard) {
    Commit(summary, guard);
    // Flushes the contents before any mode is changed, once for each device.
    for (const auto& touched : touched_) {
        guard.Step([&] { touched.second.SyncFileSystem(); });
    }
    touched_.clear();
    PutModesBack(folders, guard);
    // Comes after the flush and the modes, and after the last Commit, which may still add changes
    // to keep.
    guard.Step([&] { kept_->Finish(); });
    session_.AddLine("Undo done: " + std::to_string(summary.FilesRestored) + " files and " +
                     std::to_string(summary.PlaylistsRestored) + " playlists put back, " +
                     std::to_string(summary.FilesLeftAlone) + " left as they are.");
    guard.Step([&] { session_.EndLogBlock(); });
}

}  // namespace korvalin
