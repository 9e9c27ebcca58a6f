#include "tagging/run_tagging.h"

#include <sys/stat.h>

#include <optional>
#include <vector>

#include "id3v1/id3tag11.h"
#include "platform/error.h"
#include "platform/executable_path.h"
#include "platform/file_search.h"
#include "platform/path_functions.h"
#include "platform/text.h"
#include "runlog/clog_rt.h"
#include "tagging/dry_run_tag.h"
#include "tagging/no_tag_object.h"
#include "tagging/run_guard.h"
#include "tagging/start_folder_fence.h"
#include "tagging/top_level_playlists.h"
#include "tagging/update_file_tag.h"

namespace korvalin {

namespace {

// An empty folder would mean the whole file system: refuse it, and a missing
// one, before anything is opened or touched.
void CheckStartFolder(const std::string& folder) {
    if (Trim(folder).empty()) {
        throw Failure(errors::PathNotFound, "RunTagging", "No start folder was given.");
    }
    struct stat status {};
    if (::stat(folder.c_str(), &status) != 0 || !S_ISDIR(status.st_mode)) {
        throw Failure(errors::PathNotFound, "RunTagging",
                      "The start folder does not exist or is not a folder: " + folder);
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

std::string Describe(const ErrorRecord& error) {
    return error.Description + " (" + error.Source + ", " + std::to_string(error.Number) + ")";
}

}  // namespace

RunSummary RunTagging(const RunOptions& options, RunObserver& observer, TagObject* id3v2Tag) {
    CheckStartFolder(options.StartFolder);
    StartFolderFence fence(options.StartFolder);

    RunSummary summary;
    summary.LogPath = options.LogPath.empty() ? BesideExecutable(".log") : options.LogPath;

    BusyPointer busy(observer);
    CLogRT log;
    if (!options.DryRun) log.OpenLog(summary.LogPath);

    RunGuard guard([&](const ErrorRecord& error, const std::string& text) {
        if (options.DryRun) {
            observer.DryRunFailure(text, Describe(error));
        } else {
            log.AddError(error, text, "");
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

    guard.Step([&] { observer.ShowStatus("Looking for files..."); });
    std::vector<std::string> files;
    std::int64_t count = 0;
    guard.Step([&] {
        SearchFiles(files, count, options.StartFolder, options.Recursive, false, "", "",
                    [&](const std::string& folder, const ErrorRecord& error) {
                        guard.Report(error, folder);
                    });
    });
    summary.FilesListed = count;
    guard.Step([&] { observer.ShowStatus("Working..."); });

    const bool writePlaylists = options.TopLevelPls && !options.DryRun;
    TopLevelPlaylists playlists(options.StartFolder);
    for (std::int64_t i = 0; i < count; ++i) {
        const std::string& entry = files[static_cast<std::size_t>(i)];
        if (!guard.Test([&] { return ToLower(SplitPath(entry, PathExtension)) == "mp3"; })) {
            continue;
        }
        ++summary.Mp3Files;
        guard.CurrentFile(entry);
        guard.Step([&] { observer.ShowProgress(i, count - 1); });
        std::string folderPath;
        std::string baseName;
        guard.Step([&] { folderPath = SplitPath(entry, PathFolder, true); });
        guard.Step([&] { baseName = SplitPath(entry, PathBaseName); });

        bool inside = false;
        std::optional<mode_t> mode;
        guard.Step([&] {
            mode = fence.Check(entry, folderPath);
            inside = true;
        });
        if (inside) {
            switch (UpdateFileTag(*tag, entry, folderPath, baseName, options.AlbumFromFolder, guard,
                                  !options.DryRun, mode)) {
                case FileTagResult::Unchanged:
                    ++summary.FilesUnchanged;
                    break;
                case FileTagResult::Saved:
                    ++summary.FilesWritten;
                    break;
                case FileTagResult::NotSaved:
                case FileTagResult::FileGone:
                    break;
            }
        }
        // The path's last use: its playlist takes it over rather than a copy,
        // so that a large collection's paths are held once.
        if (writePlaylists)
            playlists.Add(std::move(files[static_cast<std::size_t>(i)]), folderPath, guard);
    }

    if (writePlaylists) playlists.SaveAll(guard);
    if (!options.DryRun) guard.Step([&] { log.CloseLog(); });
    guard.Step([&] { observer.ShowStatus("Done..."); });
    summary.ErrorEntries = guard.ErrorCount();
    return summary;
}

}  // namespace korvalin
