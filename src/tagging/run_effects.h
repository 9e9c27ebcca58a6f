#pragma once

#include <cstddef>
#include <string>
#include <string_view>

#include "platform/file_access.h"
#include "platform/tree_listing.h"
#include "tagging/run_guard.h"
#include "tagging/run_summary.h"
#include "tagging/tag_object.h"

namespace korvalin {

// What a tagging run does besides reading, chosen once when the run starts: a
// writing run (WritingRun) locks, logs, records what undoes it and writes
// tags, modes and playlists; a dry run (DryRun) writes nothing at all and
// reports what would change. RunTagging calls the members in this order,
// the per-file ones for each MP3 file they concern.
class RunEffects {
  public:
    virtual ~RunEffects() = default;

    // Starts the run's block in its log (the busy pointer is on by then).
    virtual void StartLogBlock() = 0;
    // Where the run's failures go.
    virtual RunGuard::Sink Failures() = 0;
    // Before any file is listed; `startReal` is the start folder's real path
    // (empty when unknown). Returns the tag object the run drives: `writer`,
    // or one that reads through it and only records. `writer` must outlive
    // this object.
    virtual TagObject& Start(TagObject& writer, const std::string& startReal, RunGuard& guard) = 0;
    // Once the tree is listed; `listing` and `folders` live on until Finish.
    virtual void Listed(const TreeListing& listing, ListedFolders& folders) = 0;

    // How each MP3 file is opened.
    virtual FileAccess Access() const = 0;
    // The file, opened, before it is handed to the tag object; `belowStart` is
    // its path relative to the start folder. False: the file must be left
    // alone (the effects have said why), and is not tagged.
    virtual bool BeforeTagging(FileHandle& file, std::string_view belowStart, RunGuard& guard) = 0;
    // After the file's tag was dealt with; `name` is its name in `folder`.
    virtual void AfterTagging(const FolderHandle& folder, const std::string& name,
                              RunGuard& guard) = 0;
    // After each MP3 file that the run reached, tagged or not: `path` lies in
    // the listed folder `folder`.
    virtual void AfterFile(std::string path, std::size_t folder, RunSummary& summary,
                           RunGuard& guard) = 0;

    // After the last file, or when the run was stopped.
    virtual void Finish(const FolderHandle& start, RunSummary& summary, RunGuard& guard) = 0;
};

}  // namespace korvalin
