#include "tagging/run_tagging.h"

#include <memory>
#include <optional>

#include "base/error.h"
#include "base/path_functions.h"
#include "base/text.h"
#include "id3v1/id3v1_tag.h"
#include "platform/file_access.h"
#include "platform/tree_listing.h"
#include "tagging/busy_pointer.h"
#include "tagging/dry_run.h"
#include "tagging/no_tag_object.h"
#include "tagging/run_effects.h"
#include "tagging/run_folders.h"
#include "tagging/run_guard.h"
#include "tagging/start_folder.h"
#include "tagging/update_file_tag.h"
#include "tagging/writing_run.h"

namespace korvalin {

namespace {

constexpr const char* Source = "RunTagging";

bool IsMp3Name(std::string_view name) { return ToLower(SplitPath(name, PathExtension)) == "mp3"; }

// Whether the link `entry` stands where a run would have taken something up
// (a folder, or an MP3 file) and leads out of the start folder, whose real
// path is `root`. Links are never followed: what they lead to inside the tree
// is taken up under its own name, and what lies outside is not the run's.
bool LeadsOutside(const ListedEntry& entry, const FolderHandle::LinkTarget& target,
                  const std::string& root) {
    const bool taken = target.Kind == EntryKind::Folder ||
                       (target.Kind == EntryKind::File && IsMp3Name(entry.Name));
    const bool inside =
        target.Path == root || (target.Path.size() > root.size() && target.Path.starts_with(root) &&
                                IsSeparator(target.Path[root.size()]));
    return taken && !target.Path.empty() && !inside;
}

// Whether the listed entry at `index` is a file: a regular file, or a link
// that led to one when it was listed. A link to a folder (never walked), one
// that leads nowhere and one to a device hold no file.
bool IsFile(const TreeListing& listing, std::size_t index) {
    const ListedEntry& entry = listing.Entries[index];
    return entry.Kind == EntryKind::File ||
           (entry.Kind == EntryKind::Link && listing.Links.at(index).Kind == EntryKind::File);
}

// A dry run writes nothing, not even a lock, and excludes no one; a writing
// run takes its locks and readies its undo record first, as a run that could
// not be undone does not start.
std::unique_ptr<RunEffects> EffectsFor(const RunOptions& options, const std::string& startPath,
                                       const RunFolders& folders, RunObserver& observer) {
    if (options.DryRun) return std::make_unique<DryRun>(observer);
    return std::make_unique<WritingRun>(options, startPath, folders, observer);
}

}  // namespace

RunSummary RunTagging(const RunOptions& options, RunObserver& observer, TagObject* id3v2Tag) {
    const std::string startPath = StartFolderPath(options.StartFolder);
    const FolderHandle start = OpenStartFolder(startPath);

    RunSummary summary;
    const RunFolders runFolders = ResolveRunFolders({.LogPath = options.LogPath,
                                                     .JournalFolder = options.JournalFolder,
                                                     .UndoFolder = options.UndoFolder});
    summary.LogPath = runFolders.LogPath;
    // The writers outlive the run's effects, which let go of them when they end.
    Id3v1Tag id3v1;
    TagObjectFor<Id3v1Tag> id3v1Object(id3v1);
    NoTagObject noTag;
    TagObject* writer = &noTag;
    if (options.TagVersion == TagVersion::Id3v1) writer = &id3v1Object;
    if (options.TagVersion == TagVersion::Id3v2 && id3v2Tag != nullptr) writer = id3v2Tag;
    const std::unique_ptr<RunEffects> effects =
        EffectsFor(options, startPath, runFolders, observer);

    BusyPointer busy(observer);
    effects->StartLogBlock();
    RunGuard guard(effects->Failures());

    std::string startReal;
    guard.Step([&] { startReal = start.RealPath(); });
    TagObject& tag = effects->Start(*writer, startReal, guard);

    guard.Step([&] { observer.ShowStatus("Looking for files..."); });
    TreeListing listing;
    guard.Step([&] {
        listing = ListTree(start, options.Recursive, false,
                           [&](const std::string& folder, const ErrorRecord& error) {
                               guard.Report(error, folder);
                           });
    });
    ListedFolders folders(start, listing);
    effects->Listed(listing, folders);

    const auto count = static_cast<std::int64_t>(listing.Entries.size());
    for (std::size_t i = 0; i < listing.Entries.size(); ++i) {
        if (IsFile(listing, i)) ++summary.FilesListed;
    }
    guard.Step([&] { observer.ShowStatus("Working..."); });

    // A folder that cannot be entered again is logged once, not once per file.
    std::size_t refusedFolder = NoFolder;
    // The place among the files listed, which the progress shows.
    std::int64_t fileIndex = -1;
    for (std::int64_t i = 0; i < count; ++i) {
        const ListedEntry& entry = listing.Entries[static_cast<std::size_t>(i)];
        if (IsFile(listing, static_cast<std::size_t>(i))) ++fileIndex;
        if (entry.Kind == EntryKind::Link) {
            if (LeadsOutside(entry, listing.Links.at(static_cast<std::size_t>(i)), startReal)) {
                guard.Report({errors::PermissionDenied, Source,
                              "Left alone: it is a link that leads outside the start folder, to " +
                                  listing.Links.at(static_cast<std::size_t>(i)).Path + "."},
                             listing.PathOf(entry));
            }
            continue;
        }
        if (!IsMp3Name(entry.Name)) continue;
        if (entry.Folder == refusedFolder) continue;
        if (observer.StopRequested()) {
            summary.Stopped = true;
            break;
        }
        std::string path = listing.PathOf(entry);
        ++summary.Mp3Files;
        guard.CurrentFile(path);
        guard.Step([&] { observer.ShowProgress(fileIndex, summary.FilesListed - 1); });
        guard.Step([&] { observer.ShowFile(path); });
        const std::string& folderPath = listing.Folders[entry.Folder].Path;
        const std::string baseName = SplitPath(entry.Name, PathBaseName);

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
        guard.Step([&] {
            file = entry.Kind == EntryKind::File
                       ? folder->OpenListedFile(entry.Name, effects->Access())
                       : folder->OpenFile(entry.Name, effects->Access());
        });
        if (file && effects->BeforeTagging(*file, BelowStart(path, startPath), guard)) {
            const bool bound = BindFileForTagging(tag, std::move(*file), guard);
            const auto result =
                UpdateFileTag(tag, folderPath, baseName, options.AlbumFromFolder, guard, bound);
            effects->AfterTagging(*folder, entry.Name, guard);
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
        effects->AfterFile(std::move(path), entry.Folder, summary, guard);
    }
    effects->Finish(start, summary, guard);

    guard.Step([&] { observer.ShowStatus("Done..."); });
    summary.ErrorEntries = guard.ErrorCount();
    return summary;
}

}  // namespace korvalin
