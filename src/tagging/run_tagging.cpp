#include "tagging/run_tagging.h"

#include <filesystem>
#include <optional>
#include <vector>

#include "id3v1/id3tag11.h"
#include "platform/app_files.h"
#include "platform/error.h"
#include "platform/file_access.h"
#include "platform/path_functions.h"
#include "platform/run_lock.h"
#include "platform/start_rewrite_batch.h"
#include "platform/start_rewrite_journal.h"
#include "platform/text.h"
#include "platform/tree_listing.h"
#include "runlog/clog_rt.h"
#include "tagging/dry_run_tag.h"
#include "tagging/no_tag_object.h"
#include "tagging/run_guard.h"
#include "tagging/top_level_playlists.h"
#include "tagging/update_file_tag.h"

namespace korvalin {

namespace {

constexpr const char* Source = "RunTagging";

// The start folder as an absolute path, normalised by its text (links are
// not resolved, blanks are part of names), so that the paths the run logs and
// writes into playlists name the files from anywhere. An empty folder, and
// the root of the whole file system, are refused before anything is opened.
std::string StartFolderPath(const std::string& folder) {
    if (Trim(folder).empty()) {
        throw Failure(errors::PathNotFound, Source, "No start folder was given.");
    }
    std::error_code error;
    const std::filesystem::path current = std::filesystem::current_path(error);
    if (error && !folder.starts_with('/')) {
        throw Failure(errors::PathNotFound, Source,
                      "The start folder " + folder + " cannot be found: " + error.message());
    }
    return LexicallyAbsolute(folder, current.native());
}

[[noreturn]] void RefuseRoot() {
    throw Failure(errors::PathNotFound, Source,
                  "The root folder \"/\" holds the whole system; choose the folder of your "
                  "music instead.");
}

FolderHandle OpenStartFolder(const std::string& path) {
    if (path == "/") RefuseRoot();
    FolderHandle start;
    try {
        start = FolderHandle::Open(path);
    } catch (const Failure&) {
        throw Failure(errors::PathNotFound, Source,
                      "The start folder does not exist or is not a folder: " + path);
    }
    if (start.RealPath() == "/") RefuseRoot();
    return start;
}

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

// Removes the copies that a run killed while replacing a file left behind.
// No other run is at work in this tree, as the run's locks tell.
void RemoveLeftoverCopies(const TreeListing& listing, ListedFolders& folders) {
    for (const ListedEntry& copy : listing.LeftoverCopies) {
        try {
            folders.Open(copy.Folder).RemoveFile(copy.Name);
        } catch (const Failure&) {
            // A folder that went away took its copies with it.
        }
    }
}

// Shows the busy pointer for as long as it lives, however the run ends.
class BusyPointer {
  public:
    explicit BusyPointer(RunObserver& observer) : observer_(observer) { observer_.SetBusy(true); }
    ~BusyPointer() {
        try {
            observer_.SetBusy(false);
        } catch (...) {
        }
    }
    BusyPointer(const BusyPointer&) = delete;
    BusyPointer& operator=(const BusyPointer&) = delete;

  private:
    RunObserver& observer_;
};

// Undoes what runs over these files left unfinished when they were killed or
// lost their power, before anything else is read: each file is then as it
// was before that run.
void RecoverInterruptedRuns(const std::string& journalFolder, const std::string& startReal,
                            CLogRT& log, RunGuard& guard) {
    using Outcome = UndoneRewrite::Outcome;
    for (const UndoneRewrite& undone : RecoverInterruptedRewrites(journalFolder, startReal)) {
        switch (undone.What) {
            case Outcome::Restored:
                log.AddLine("Restored after an interrupted run: " + undone.Path +
                                " has the tag it had before that run again.",
                            true);
                break;
            case Outcome::Untouched:
                break;
            case Outcome::LeftAlone:
                guard.Report({errors::FileSystem, Source,
                              "An interrupted run's change was not undone: " + undone.Reason},
                             undone.Path);
                break;
            case Outcome::Failed:
                guard.Report({errors::FileSystem, Source,
                              "An interrupted run's change could not be undone; the next run "
                              "tries again: " +
                                  undone.Reason},
                             undone.Path);
                break;
        }
    }
}

// Lets the tag writer queue its longer writes in the run's batch for as long
// as it lives, however the run ends.
class BatchInUse {
  public:
    BatchInUse(TagObject& tag, StartRewriteBatch* batch) : tag_(tag) { tag_.WriteThrough(batch); }
    ~BatchInUse() { tag_.WriteThrough(nullptr); }
    BatchInUse(const BatchInUse&) = delete;
    BatchInUse& operator=(const BatchInUse&) = delete;

  private:
    TagObject& tag_;
};

std::string Describe(const ErrorRecord& error) {
    return error.Description + " (" + error.Source + ", " + std::to_string(error.Number) + ")";
}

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

    BusyPointer busy(observer);
    CLogRT log;
    if (!options.DryRun) log.OpenLog(summary.LogPath);

    RunGuard guard([&](const ErrorRecord& error, const std::string& text) {
        if (options.DryRun) {
            observer.DryRunFailure(text, Describe(error));
        } else {
            log.AddError(error, text, "");
            observer.ErrorLogged(text, Describe(error));
        }
    });

    std::optional<ID3tag11> id3v1;
    std::optional<TagObjectFor<ID3tag11>> id3v1Object;
    NoTagObject noTag;
    TagObject* tag = &noTag;
    guard.Step([&] {
        if (options.TagVersion == TagVersion::ID3v1) {
            id3v1.emplace();
            id3v1Object.emplace(*id3v1);
            tag = &*id3v1Object;
        } else if (options.TagVersion == TagVersion::ID3v2 && id3v2Tag != nullptr) {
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
    if (!options.DryRun) batch.emplace(journalFolder, startReal);
    const BatchInUse batchInUse(*tag, batch ? &*batch : nullptr);
    const auto commitBatch = [&] {
        if (!batch) return;
        for (StartRewriteBatch::Failed& failed : batch->Commit()) {
            guard.Report(failed.Error, failed.Path);
            --summary.FilesWritten;
        }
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
            const bool bound = BindFileForTagging(*tag, std::move(*file), guard, !options.DryRun);
            switch (
                UpdateFileTag(*tag, folderPath, baseName, options.AlbumFromFolder, guard, bound)) {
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
    if (writePlaylists) playlists.SaveAll(start, guard);
    if (!options.DryRun) guard.Step([&] { log.CloseLog(); });
    guard.Step([&] { observer.ShowStatus("Done..."); });
    summary.ErrorEntries = guard.ErrorCount();
    return summary;
}

}  // namespace korvalin
