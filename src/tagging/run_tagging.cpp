#include "tagging/run_tagging.h"

#include <optional>
#include <vector>

#include "id3v1/id3v1_tag.h"
#include "platform/app_files.h"
#include "base/error.h"
#include "platform/file_access.h"
#include "base/path_functions.h"
#include "platform/run_lock.h"
#include "platform/start_rewrite_batch.h"
#include "base/text.h"
#include "platform/tree_listing.h"
#include "platform/undo_record.h"
#include "runlog/run_log.h"
#include "runlog/log_time.h"
#include "tagging/busy_pointer.h"
#include "tagging/dry_run_tag.h"
#include "tagging/failure_sink.h"
#include "tagging/interrupted_runs.h"
#include "tagging/leftover_copies.h"
#include "tagging/no_tag_object.h"
#include "tagging/run_guard.h"
#include "tagging/start_folder.h"
#include "tagging/top_level_playlists.h"
#include "tagging/update_file_tag.h"

namespace korvalin {

namespace {

constexpr const char* Source = "RunTagging";

// Whether the link `entry` stands where a run would have taken something up
// (a folder, or an MP3 file) and leads out of the start folder, whose real
// path is `root`. Links are never followed: what they lead to inside the tree
// is taken up under its own name, and what lies outside is not the run's.
bool LeadsOutside(const ListedEntry& entry, const FolderHandle::LinkTarget& target,
                  const std::string& root) {
    const bool taken =
        target.Kind == EntryKind::Folder ||
        (target.Kind == EntryKind::File && ToLower(SplitPath(entry.Name, PathExtension)) == "mp3");
    const bool inside =
        target.Path == root || (target.Path.size() > root.size() && target.Path.starts_with(root) &&
                                target.Path[root.size()] == '/');
    return taken && !target.Path.empty() && !inside;
}

// Lets the tag writer queue its longer writes in the run's batch, and tell
// the run's undo record what it replaces, for as long as it lives, however
// the run ends.
class WriterHooked {
  public:
    WriterHooked(TagObject& tag, StartRewriteBatch* batch, UndoRecorder* undo) : tag_(tag) {
        tag_.WriteThrough(batch);
        tag_.RecordChangesIn(undo);
    }
    ~WriterHooked() {
        tag_.WriteThrough(nullptr);
        tag_.RecordChangesIn(nullptr);
    }
    WriterHooked(const WriterHooked&) = delete;
    WriterHooked& operator=(const WriterHooked&) = delete;

  private:
    TagObject& tag_;
};

}  // namespace

RunSummary RunTagging(const RunOptions& options, RunObserver& observer, TagObject* id3v2Tag) {
    const std::string startPath = StartFolderPath(options.StartFolder);
    const FolderHandle start = OpenStartFolder(startPath);

    RunSummary summary;
    summary.LogPath = options.LogPath.empty() ? LogFilePath() : options.LogPath;
    if (options.LogPath.empty() && !options.DryRun) {
        MakePrivateFolder(summary.LogPath.substr(0, summary.LogPath.rfind('/')));
    }
    // A dry run writes nothing, not even a lock, and excludes no one.
    std::optional<RunLocks> locks;
    if (!options.DryRun) locks.emplace(startPath, summary.LogPath);
    // A run that could not be undone does not start.
    const std::string undoFolder =
        options.UndoFolder.empty() ? UndoFolderBeside(summary.LogPath) : options.UndoFolder;
    if (!options.DryRun) PrepareUndoFolder(undoFolder);

    BusyPointer busy(observer);
    RunLog log;
    if (!options.DryRun) log.OpenLog(summary.LogPath);

    RunGuard guard(FailureSink(log, observer, options.DryRun));

    std::optional<Id3v1Tag> id3v1;
    std::optional<TagObjectFor<Id3v1Tag>> id3v1Object;
    NoTagObject noTag;
    TagObject* tag = &noTag;
    guard.Step([&] {
        if (options.TagVersion == TagVersion::Id3v1) {
            id3v1.emplace();
            id3v1Object.emplace(*id3v1);
            tag = &*id3v1Object;
        } else if (options.TagVersion == TagVersion::Id3v2 && id3v2Tag != nullptr) {
            tag = id3v2Tag;
        }
    });
    std::optional<DryRunTag> dryRunTag;
    if (options.DryRun) {
        dryRunTag.emplace(*tag,
                          [&](const std::string& file, const std::vector<FieldChange>& changes) {
                              observer.WouldChange(file, changes);
                          });
        tag = &*dryRunTag;
    }

    std::string startReal;
    guard.Step([&] { startReal = start.RealPath(); });
    const std::string journalFolder =
        options.JournalFolder.empty() ? JournalFolderPath() : options.JournalFolder;
    if (!options.DryRun && !startReal.empty()) {
        guard.Step([&] { RecoverInterruptedRuns(journalFolder, startReal, log, guard); });
    }
    // Changes that take more than one write are made and flushed a batch at a
    // time; what fails when the batch is committed is one entry per file.
    std::optional<StartRewriteBatch> batch;
    // What the run replaces is recorded before it is replaced, so that the
    // run can be undone, even when it is killed.
    std::optional<UndoRecorder> undo;
    if (!options.DryRun) batch.emplace(journalFolder, startReal);
    if (!options.DryRun && !startReal.empty()) {
        undo.emplace(undoFolder, startReal, FormatTimestamp(LocalClockNow(), UserLocale()));
    }
    const WriterHooked writerHooked(*tag, batch ? &*batch : nullptr, undo ? &*undo : nullptr);
    const auto commitBatch = [&] {
        if (!batch || batch->Empty()) return;
        if (undo) guard.Step([&] { undo->Sync(); });
        for (StartRewriteBatch::Failed& failed : batch->Commit()) {
            guard.Report(failed.Error, failed.Path);
            --summary.FilesWritten;
        }
        if (undo) guard.Step([&] { undo->SettleWaiting(); });
    };

    guard.Step([&] { observer.ShowStatus("Looking for files..."); });
    TreeListing listing;
    guard.Step([&] {
        listing = ListTree(start, options.Recursive, false,
                           [&](const std::string& folder, const ErrorRecord& error) {
                               guard.Report(error, folder);
                           });
    });
    ListedFolders folders(start, listing);
    if (!options.DryRun) RemoveLeftoverCopies(listing, folders);

    const auto count = static_cast<std::int64_t>(listing.Entries.size());
    summary.FilesListed = count;
    guard.Step([&] { observer.ShowStatus("Working..."); });

    const bool writePlaylists = options.TopLevelPls && !options.DryRun;
    const FileAccess access = options.DryRun ? FileAccess::Read : FileAccess::ReadWriteIfAllowed;
    TopLevelPlaylists playlists(listing);
    // A folder that cannot be entered again is logged once, not once per file.
    std::size_t refusedFolder = NoFolder;
    for (std::int64_t i = 0; i < count; ++i) {
        const ListedEntry& entry = listing.Entries[static_cast<std::size_t>(i)];
        if (entry.Kind == EntryKind::Link) {
            if (LeadsOutside(entry, listing.Links.at(static_cast<std::size_t>(i)), startReal)) {
                guard.Report({errors::PermissionDenied, Source,
                              "Left alone: it is a link that leads outside the start folder, to " +
                                  listing.Links.at(static_cast<std::size_t>(i)).Path + "."},
                             listing.PathOf(entry));
            }
            continue;
        }
        if (!guard.Test([&] { return ToLower(SplitPath(entry.Name, PathExtension)) == "mp3"; })) {
            continue;
        }
        if (entry.Folder == refusedFolder) continue;
        if (observer.StopRequested()) {
            summary.Stopped = true;
            break;
        }
        std::string path = listing.PathOf(entry);
        ++summary.Mp3Files;
        guard.CurrentFile(path);
        guard.Step([&] { observer.ShowProgress(i, count - 1); });
        guard.Step([&] { observer.ShowFile(path); });
        const std::string& folderPath = listing.Folders[entry.Folder].Path;
        std::string baseName;
        guard.Step([&] { baseName = SplitPath(entry.Name, PathBaseName); });

        const FolderHandle* folder = nullptr;
        guard.Step([&] {
            try {
                folder = &folders.Open(entry.Folder);
            } catch (...) {
                refusedFolder = entry.Folder;
                throw;
            }
        });
        if (folder == nullptr) continue;
        std::optional<FileHandle> file;
        guard.Step([&] { file = folder->OpenFile(entry.Name, access); });
        if (file) {
            if (undo) undo->TakeUp(BelowStart(path, startPath), file->Status());
            const std::size_t waitingBefore = batch ? batch->Size() : 0;
            const bool bound = BindFileForTagging(*tag, std::move(*file), guard, !options.DryRun,
                                                  undo ? &*undo : nullptr);
            const auto result =
                UpdateFileTag(*tag, folderPath, baseName, options.AlbumFromFolder, guard, bound);
            if (undo) {
                guard.Step([&] { undo->Done(*folder, entry.Name, batch->Size() > waitingBefore); });
            }
            switch (result) {
                case FileTagResult::Unchanged:
                    ++summary.FilesUnchanged;
                    break;
                case FileTagResult::Saved:
                    ++summary.FilesWritten;
                    break;
                case FileTagResult::NotSaved:
                    break;
            }
        }
        // The path's last use: its playlist takes it over rather than a copy,
        // so that a large collection's paths are held once.
        if (writePlaylists) playlists.Add(std::move(path), entry.Folder, guard);
        if (batch && batch->Full()) commitBatch();
    }
    commitBatch();

    if (summary.Stopped && !options.DryRun) {
        log.AddLine("The run was stopped before its end; MP3 files taken up until then: " +
                        std::to_string(summary.Mp3Files) + ".",
                    true);
    }
    if (writePlaylists) playlists.SaveAll(start, guard, undo ? &*undo : nullptr);
    if (undo) {
        guard.Step([&] { undo->Sync(); });
        summary.UndoRecordBytes = undo->Bytes();
    }
    if (!options.DryRun) guard.Step([&] { log.CloseLog(); });
    guard.Step([&] { observer.ShowStatus("Done..."); });
    summary.ErrorEntries = guard.ErrorCount();
    return summary;
}

}  // namespace korvalin
