#include "tagging/undo_last_run.h"

#include <algorithm>
#include <map>
#include <optional>
#include <set>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "durable/start_rewrite_batch.h"
#include "durable/undo_record.h"
#include "platform/app_files.h"
#include "platform/fault_point.h"
#include "platform/file_access.h"
#include "platform/run_lock.h"
#include "runlog/run_log.h"
#include "tagging/busy_pointer.h"
#include "tagging/failure_sink.h"
#include "tagging/interrupted_runs.h"
#include "tagging/leftover_copies.h"
#include "tagging/run_guard.h"
#include "tagging/start_folder.h"
#include "tagging/undo_change.h"

namespace korvalin {

namespace {

constexpr const char* Source = "Undo";

// The folders below the start folder, opened one name at a time and never
// through a link, so that a link put in since cannot lead the undo out of
// the tree. Changes come folder by folder: the last one is kept.
class FoldersBelowStart {
  public:
    explicit FoldersBelowStart(const FolderHandle& start) : start_(start) {}

    const FolderHandle& Open(const std::string& relativeFolder) {
        if (!last_ || relativeFolder != lastPath_) {
            FolderHandle folder = start_;
            for (std::size_t at = 0; at < relativeFolder.size();) {
                std::size_t slash = at;
                while (slash < relativeFolder.size() && !IsSeparator(relativeFolder[slash])) {
                    ++slash;
                }
                // "." stands for the start folder itself.
                const std::string_view name =
                    std::string_view(relativeFolder).substr(at, slash - at);
                if (name == "..") {
                    throw Failure(errors::PathNotFound, Source,
                                  "The record names a folder outside the start folder.");
                }
                if (name != ".") folder = folder.OpenSubfolder(name);
                at = slash + 1;
            }
            last_ = std::move(folder);
            lastPath_ = relativeFolder;
        }
        return *last_;
    }

  private:
    const FolderHandle& start_;
    std::optional<FolderHandle> last_;
    std::string lastPath_;
};

bool IsGone(const Failure& failure) {
    const std::int32_t number = failure.Record().Number;
    return number == errors::FileNotFound || number == errors::PathNotFound;
}

// The work of one undo: each change is looked at, and put back, left alone or
// found as it was. Modes go back last, once every byte put back is durable:
// a file made read-only again before its bytes could be refused to the next
// undo, or run, that finishes the work of one that was cut short.
class Undo {
  public:
    Undo(const UndoOptions& options, RunObserver& observer, const FolderHandle& start,
         const std::string& startPath, const std::string& journalFolder, RunLog& log)
        : options_(options),
          observer_(observer),
          startPath_(startPath),
          folders_(start),
          batch_(journalFolder, start.RealPath()),
          guard_(options.DryRun ? DryRunFailures(observer) : LoggedFailures(log, observer)) {}

    RunGuard& Guard() { return guard_; }

    // Files whose change by an interrupted run could not be undone: put back
    // now, they would lose what undoing that change needs.
    void LeaveAloneUnsettled(std::set<FileIdentity> files) { unsettled_ = std::move(files); }

    // Puts back what `record` holds, change by change; what is left to do
    // another time goes to `kept`.
    void Run(UndoRecordReader& record, UndoSummary& summary, UndoRecordRemainder* kept) {
        record_ = &record;
        summary_ = &summary;
        kept_ = kept;
        const auto count = static_cast<std::int64_t>(record.Count());
        std::int64_t reached = 0;
        for (std::optional<FileChange> change; (change = record.Next()); ++reached) {
            if (observer_.StopRequested()) {
                Keep(*change);
                continue;
            }
            const std::string path = JoinPath(startPath_, change->Path);
            guard_.CurrentFile(path);
            guard_.Step([&] { observer_.ShowProgress(reached, count - 1); });
            guard_.Step([&] { observer_.ShowFile(path); });
            bool done = false;
            guard_.Step([&] {
                Take(*change, path);
                done = true;
            });
            if (!done) Keep(*change);
            if (batch_.Full() || batchBytes_ >= MostBatchBytes) Commit();
        }
        Commit();
        for (const auto& touched : touched_) {
            guard_.Step([&] { touched.second.SyncFileSystem(); });
        }
        touched_.clear();
        PutModesBack();
    }

  private:
    // A mode to put back once the bytes are durable.
    struct ModeToPutBack {
        std::uint32_t Mode = 0;
        bool Due = false;  // its bytes are back
    };

    void Keep(const FileChange& change) {
        if (kept_ != nullptr) guard_.Step([&] { kept_->Keep(change); });
    }

    void LeaveAlone(const std::string& path, const std::string& why) {
        ++summary_->FilesLeftAlone;
        guard_.Report({errors::FileSystem, Source, "Left as it is: " + why}, path);
    }

    // Counts what was found; true when the change is to be put back now.
    bool ToPutBack(FoundState state, const std::string& path, bool playlist) {
        switch (state) {
            case FoundState::AsBefore:
                ++summary_->FilesAsBefore;
                return false;
            case FoundState::ChangedSince:
                LeaveAlone(path, "it was changed since the run by something else.");
                return false;
            case FoundState::AsLeft:
                break;
        }
        if (!options_.DryRun) return true;
        Restored(playlist);
        observer_.WouldRestore(path);
        return false;
    }

    void Restored(bool playlist) {
        ++(playlist ? summary_->PlaylistsRestored : summary_->FilesRestored);
    }

    void Take(const FileChange& change, const std::string& path) {
        // A later run that changed modes alone added its changes to the
        // record: the mode put back for the earlier run's change is the one
        // from before both.
        if (change.Part == ChangedPart::ModeOnly && modes_.contains(change.Path)) return;
        const auto [folderPath, name] = SplitFolderAndName(change.Path);
        std::optional<FileHandle> file;
        try {
            const FolderHandle& folder = folders_.Open(folderPath);
            if (change.Part == ChangedPart::Whole) {
                TakeWhole(change, path, folder, name);
                return;
            }
            file = folder.OpenFile(
                name, options_.DryRun ? FileAccess::Read : FileAccess::ReadWriteIfAllowed);
        } catch (const Failure& failure) {
            if (!IsGone(failure)) throw;
            LeaveAlone(path, "it is gone since the run.");
            return;
        }
        if (unsettled_.contains(file->Status().Identity)) {
            guard_.Report({errors::FileSystem, Source,
                           "Left as it is for now: an interrupted run's change to it could not be "
                           "undone yet (see the entry before); the next undo puts it back once a "
                           "run has undone that change."},
                          path);
            Keep(change);
            return;
        }
        const FoundState state = StateOfFile(change, *file);
        // What a dry run would put back counts for the check above as well.
        if (options_.DryRun && state == FoundState::AsLeft) modes_.try_emplace(change.Path);
        if (ToPutBack(state, path, false)) PutBack(change, std::move(*file));
    }

    void PutBack(const FileChange& change, FileHandle file) {
        switch (change.Part) {
            case ChangedPart::ModeOnly:
                break;
            case ChangedPart::End: {
                // A file left read-only by an undo cut short is written as
                // the run wrote it: its mode goes back at the end.
                file.MakeWritable();
                if (!change.OldBytes.empty()) {
                    file.WriteAt(change.SizeBefore - change.OldBytes.size(), change.OldBytes);
                }
                if (file.CurrentSize() > change.SizeBefore) file.Truncate(change.SizeBefore);
                break;
            }
            case ChangedPart::Start: {
                if (StartsAsBefore(change, file)) break;
                file.MakeWritable();
                const std::string current = FirstBytes(file, change.NewLength);
                batchBytes_ += current.size() + change.OldBytes.size();
                batch_.Add(std::move(file), change.OldBytes, current);
                inBatch_.push_back({change.Path, record_->LastIndex()});
                modes_[change.Path] = {change.ModeBefore, false};  // due once committed
                Restored(false);                                   // unless its batch fails
                return;
            }
            case ChangedPart::Whole:
                return;
        }
        modes_[change.Path] = {change.ModeBefore, true};
        FaultPoint("undo-file-restored");
        Restored(false);
        touched_.try_emplace(file.Status().Identity.Device, std::move(file));
    }

    static bool StartsAsBefore(const FileChange& change, const FileHandle& file) {
        return file.CurrentSize() == change.SizeBefore &&
               FirstBytes(file, change.OldBytes.size()) == change.OldBytes;
    }

    void TakeWhole(const FileChange& change, const std::string& path, const FolderHandle& folder,
                   const std::string& name) {
        const std::optional<FileStatus> status = folder.EntryStatus(name);
        if (!status && !change.ExistedBefore && NameTaken(folder, name)) {
            // A link or a folder: not the playlist gone, but something else.
            LeaveAlone(path, "something else has taken its name since the run.");
            return;
        }
        std::string content;
        if (status) content = folder.OpenFile(name, FileAccess::Read).ReadAll();
        if (!ToPutBack(StateOfWhole(change, status, content), path, true)) return;
        if (change.ExistedBefore) {
            folder.ReplaceFile(name, change.OldBytes);
        } else if (!folder.RemoveFile(name)) {
            throw Failure(errors::FileSystem, Source,
                          "The playlist the run made cannot be removed.");
        }
        FaultPoint("undo-file-restored");
        Restored(true);
    }

    static bool NameTaken(const FolderHandle& folder, const std::string& name) {
        const std::vector<FolderEntry> entries = folder.List();
        return std::any_of(entries.begin(), entries.end(),
                           [&](const FolderEntry& entry) { return entry.Name == name; });
    }

    void Commit() {
        if (batch_.Empty()) return;
        std::vector<InBatch> committed = std::exchange(inBatch_, {});
        batchBytes_ = 0;
        for (StartRewriteBatch::Failed& failed : batch_.Commit()) {
            guard_.Report(failed.Error, failed.Path);
            --summary_->FilesRestored;
            std::erase_if(committed, [&](const InBatch& change) {
                if (JoinPath(startPath_, change.Path) != failed.Path) return false;
                // Its mode stays as the run left it, for the undo that finishes it.
                modes_.erase(change.Path);
                if (const std::optional<FileChange> kept = record_->At(change.Index)) Keep(*kept);
                return true;
            });
        }
        for (const InBatch& change : committed) modes_[change.Path].Due = true;
    }

    // Every byte put back is durable by now.
    void PutModesBack() {
        for (const auto& [relative, mode] : modes_) {
            if (!mode.Due || options_.DryRun) continue;
            guard_.CurrentFile(JoinPath(startPath_, relative));
            guard_.Step([&, &relative = relative, wanted = mode.Mode] {
                const auto [folderPath, name] = SplitFolderAndName(relative);
                FileHandle file = folders_.Open(folderPath).OpenFile(name, FileAccess::Read);
                if (file.Status().Mode != wanted) file.SetMode(wanted);
            });
        }
        modes_.clear();
    }

    const UndoOptions& options_;
    RunObserver& observer_;
    const std::string& startPath_;
    FoldersBelowStart folders_;
    StartRewriteBatch batch_;
    // What waits in the batch, by its place in the record: the old bytes it
    // holds once are enough.
    struct InBatch {
        std::string Path;
        std::uint64_t Index;
    };
    std::vector<InBatch> inBatch_;
    // The bytes the batch holds for its changes, which the undo keeps below
    // what a run's batch may hold: each comes with the bytes it replaces.
    static constexpr std::uint64_t MostBatchBytes = 16 * 1024 * 1024;
    std::uint64_t batchBytes_ = 0;
    const UndoRecordReader* record_ = nullptr;
    RunGuard guard_;
    UndoSummary* summary_ = nullptr;
    UndoRecordRemainder* kept_ = nullptr;
    // One file per file system written to, to make what was written durable.
    std::map<std::uint64_t, FileHandle> touched_;
    // By path below the start folder.
    std::map<std::string, ModeToPutBack> modes_;
    std::set<FileIdentity> unsettled_;
};

}  // namespace

UndoSummary UndoLastRun(const UndoOptions& options, RunObserver& observer) {
    const std::string startPath = StartFolderPath(options.StartFolder);
    const FolderHandle start = OpenStartFolder(startPath);
    const std::string startReal = start.RealPath();

    UndoSummary summary;
    summary.LogPath = options.LogPath.empty() ? LogFilePath() : options.LogPath;
    const std::string undoFolder =
        options.UndoFolder.empty() ? UndoFolderBeside(summary.LogPath) : options.UndoFolder;
    const std::string journalFolder =
        options.JournalFolder.empty() ? JournalFolderPath() : options.JournalFolder;
    std::optional<RunLocks> locks;
    if (!options.DryRun) locks.emplace(startPath, summary.LogPath);

    BusyPointer busy(observer);
    // A folder no run has changed gets nothing, not even a block in the log.
    std::optional<UndoRecordReader> record = UndoRecordReader::Open(undoFolder, startReal);
    if (!record) {
        observer.ShowStatus("Done...");
        return summary;
    }
    summary.RecordFound = true;
    summary.RunStarted = record->RunStarted();

    RunLog log;
    if (!options.DryRun) log.StartBlock(summary.LogPath);
    Undo undo(options, observer, start, startPath, journalFolder, log);
    RunGuard& guard = undo.Guard();
    if (!options.DryRun) {
        guard.Step([&] {
            undo.LeaveAloneUnsettled(RecoverInterruptedRuns(journalFolder, startReal, log, guard));
        });
        guard.Step([&] {
            const TreeListing listing = ListTree(start, true, false, [](auto&, auto&) {});
            ListedFolders folders(start, listing);
            RemoveLeftoverCopies(listing, folders);
        });
        log.AddLine("Undoing the run of " + record->RunStarted() + " on " + startPath + ".", true);
    }
    guard.Step([&] { observer.ShowStatus("Undoing..."); });
    // What could not be put back stays for another undo; the rest is done.
    std::optional<UndoRecordRemainder> kept;
    if (!options.DryRun) kept.emplace(undoFolder, startReal, record->RunStarted());
    undo.Run(*record, summary, kept ? &*kept : nullptr);
    if (!options.DryRun) {
        guard.Step([&] { kept->Finish(); });
        log.AddLine("Undo done: " + std::to_string(summary.FilesRestored) + " files and " +
                        std::to_string(summary.PlaylistsRestored) + " playlists put back, " +
                        std::to_string(summary.FilesLeftAlone) + " left as they are.",
                    true);
    }
    if (!options.DryRun) guard.Step([&] { log.EndBlock(); });
    guard.Step([&] { observer.ShowStatus("Done..."); });
    summary.ErrorEntries = guard.ErrorCount();
    return summary;
}

}  // namespace korvalin
