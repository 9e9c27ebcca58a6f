/*
 * Puts back what the last recorded run changed below a start folder, or in a dry run only reports
 * it. UndoLastRun opens the folder, chooses the effects, finds the record and passes it to
 * ChangeWalk, which compares each change with the file as it is now. Only what is still as the run
 * left it goes to the effects to be put back; a change cut off by a stop or a failure goes to Keep
 * instead. The walk, the guard and the effects fill one shared summary.
 */
#include "tagging/undo_last_run.h"

#include <algorithm>
#include <memory>
#include <optional>
#include <vector>

#include "base/error.h"
#include "base/path_functions.h"
#include "durable/undo_record.h"
#include "platform/file_access.h"
#include "tagging/busy_pointer.h"
#include "tagging/dry_undo.h"
#include "tagging/folders_below_start.h"
#include "tagging/run_folders.h"
#include "tagging/run_guard.h"
#include "tagging/start_folder.h"
#include "tagging/undo_change.h"
#include "tagging/undo_effects.h"
#include "tagging/writing_undo.h"

namespace korvalin {

namespace {

constexpr const char* Source = "Undo";

// Searches the folder's listing because TakeWhole asks about names for which EntryStatus gave
// nothing. The comparison is exact, case included.
bool NameTaken(const FolderHandle& folder, const std::string& name) {
    const std::vector<FolderEntry> entries = folder.List();
    return std::any_of(entries.begin(), entries.end(),
                       [&](const FolderEntry& entry) { return entry.Name == name; });
}

// Looks at each change of the record: one found as before that run is
// counted, one changed since by something else is left alone and reported,
// and one found as the run left it goes to the effects to put back.
class ChangeWalk {
  public:
    ChangeWalk(const std::string& startPath, FoldersBelowStart& folders, UndoEffects& effects,
               RunObserver& observer, RunGuard& guard, UndoSummary& summary)
        : startPath_(startPath),
          folders_(folders),
          effects_(effects),
          observer_(observer),
          guard_(guard),
          summary_(summary) {}

    void Run(UndoRecordReader& record) {
        const auto count = static_cast<std::int64_t>(record.Count());
        std::int64_t reached = 0;
        for (std::optional<FileChange> change; (change = record.Next()); ++reached) {
            // A stop does not end the loop: the remaining changes must still be read so that each
            // can be handed to Keep, or a later undo would not get them.
            if (observer_.StopRequested()) {
                effects_.Keep(*change, guard_);
                continue;
            }
            const std::string path = JoinPath(startPath_, change->Path);
            guard_.CurrentFile(path);
            // Progress counts from zero: three changes show as 0, 1 and 2 out of 2.
            guard_.Step([&] { observer_.ShowProgress(reached, count - 1); });
            guard_.Step([&] { observer_.ShowFile(path); });
            // Set only after Take returns, so it stays false when a failure ends the step early. A
            // change that was left alone or found as before also counts as done and is not kept
            // here.
            bool done = false;
            guard_.Step([&] {
                Take(*change, path);
                done = true;
            });
            if (!done) effects_.Keep(*change, guard_);
            effects_.AfterChange(summary_, guard_);
        }
    }

  private:
    void LeaveAlone(const std::string& path, const std::string& why) {
        ++summary_.FilesLeftAlone;
        guard_.Report({errors::FileSystem, Source, "Left as it is: " + why}, path);
    }

    // Counts what was found; true when it is as the run left it.
    bool AsLeft(FoundState state, const std::string& path) {
        switch (state) {
            case FoundState::AsBefore:
                ++summary_.FilesAsBefore;
                return false;
            case FoundState::ChangedSince:
                LeaveAlone(path, "it was changed since the run by something else.");
                return false;
            case FoundState::AsLeft:
                break;
        }
        return true;
    }

    void Take(const FileChange& change, const std::string& path) {
        // Returns before the file is opened or anything is counted, as an earlier change in the
        // record already decided this mode.
        if (change.Part == ChangedPart::ModeOnly && effects_.ModeSettled(change.Path)) return;
        const auto [folderPath, name] = SplitFolderAndName(change.Path);
        std::optional<FileHandle> file;
        try {
            const FolderHandle& folder = folders_.Open(folderPath);
            // A playlist is compared by its entire content and may rightly be absent, so it takes
            // its own path before the file is opened with the effects' access.
            if (change.Part == ChangedPart::Whole) {
                TakeWhole(change, path, folder, name);
                return;
            }
            file = folder.OpenFile(name, effects_.Access());
        } catch (const Failure& failure) {
            // Only a missing file or folder is settled here, as left alone. Other failures, such
            // as a refused permission, go on to the guarded step in Run, which then keeps the
            // change for another undo.
            if (!failure.NotThere()) throw;
            LeaveAlone(path, "it is gone since the run.");
            return;
        }
        // Stands outside the try block, so a failure raised from here on is not mistaken for a
        // file that is gone.
        if (!effects_.MayPutBack(*file, change, path, guard_)) return;
        if (AsLeft(StateOfFile(change, *file), path)) {
            // The handle that was compared is the one handed over, so the bytes go back into the
            // file that was looked at, even if its name has since passed to another.
            effects_.PutBack(change, path, std::move(*file), summary_);
        }
    }

    void TakeWhole(const FileChange& change, const std::string& path, const FolderHandle& folder,
                   const std::string& name) {
        const std::optional<FileStatus> status = folder.EntryStatus(name);
        // StateOfWhole takes a missing status for AsBefore when the run created the playlist, so
        // the name has to be looked for first. If the playlist existed before, a missing status
        // already gives ChangedSince.
        if (!status && !change.ExistedBefore && NameTaken(folder, name)) {
            // A link or a folder: not the playlist gone, but something else.
            LeaveAlone(path, "something else has taken its name since the run.");
            return;
        }
        // Stays empty when there is no status; StateOfWhole then answers before it looks at the
        // content.
        std::string content;
        if (status) content = folder.OpenFile(name, FileAccess::Read).ReadAll();
        if (AsLeft(StateOfWhole(change, status, content), path)) {
            effects_.PutBackWhole(change, path, folder, name, summary_);
        }
    }

    // References only: the walk must not outlive what UndoLastRun holds, and what it counts lands
    // directly in the caller's summary.
    const std::string& startPath_;
    FoldersBelowStart& folders_;
    UndoEffects& effects_;
    RunObserver& observer_;
    RunGuard& guard_;
    UndoSummary& summary_;
};

// A dry undo writes nothing, not even a lock, and excludes no one; a writing
// undo takes the locks first, as a run does.
std::unique_ptr<UndoEffects> EffectsFor(const UndoOptions& options, const std::string& startPath,
                                        const std::string& startReal, const RunFolders& folders,
                                        RunObserver& observer) {
    if (options.DryRun) return std::make_unique<DryUndo>(observer);
    return std::make_unique<WritingUndo>(startPath, startReal, folders, observer);
}

}  // namespace

UndoSummary UndoLastRun(const UndoOptions& options, RunObserver& observer) {
    const std::string startPath = StartFolderPath(options.StartFolder);
    const FolderHandle start = OpenStartFolder(startPath);
    // The record is looked up by this real path, so a start folder given through a link asks for
    // the same record as the folder itself. Paths shown and logged are built from startPath
    // instead.
    const std::string startReal = start.RealPath();

    UndoSummary summary;
    const RunFolders runFolders = ResolveRunFolders({.LogPath = options.LogPath,
                                                     .JournalFolder = options.JournalFolder,
                                                     .UndoFolder = options.UndoFolder});
    summary.LogPath = runFolders.LogPath;
    // Declared before the guard, which takes its sink from the effects, so that they are destroyed
    // after it.
    const std::unique_ptr<UndoEffects> effects =
        EffectsFor(options, startPath, startReal, runFolders, observer);

    BusyPointer busy(observer);
    // A folder no run has changed gets nothing, not even a block in the log.
    std::optional<UndoRecordReader> record =
        UndoRecordReader::Open(runFolders.UndoFolder, startReal);
    if (!record) {
        // No guard exists yet, so a failure of the observer here reaches the caller instead of the
        // log.
        observer.ShowStatus("Done...");
        return summary;
    }
    summary.RecordFound = true;
    summary.RunStarted = record->RunStarted();

    effects->StartLogBlock();
    RunGuard guard(effects->Failures());
    effects->Start(start, *record, guard);
    guard.Step([&] { observer.ShowStatus("Undoing..."); });
    // Outlives the walk because Finish still needs the folders in which the changes were found.
    FoldersBelowStart folders(start);
    ChangeWalk(startPath, folders, *effects, observer, guard, summary).Run(*record);
    effects->Finish(folders, summary, guard);
    guard.Step([&] { observer.ShowStatus("Done..."); });
    // Read last, so that failures in Finish and in the final status step are counted too.
    summary.ErrorEntries = guard.ErrorCount();
    return summary;
}

}  // namespace korvalin
