#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "durable/undo_record.h"
#include "platform/tree_listing.h"
#include "playlist/playlist_builder.h"
#include "tagging/run_guard.h"

namespace korvalin {

// One playlist per first-level subfolder of the start folder, listing every
// MP3 file below it in the order the run takes them up. Files directly in the
// start folder join none. Each playlist is written into its own folder, the
// real one that was listed, and nowhere else.
class TopLevelPlaylists {
  public:
    explicit TopLevelPlaylists(const TreeListing& listing) : listing_(listing) {}

    // Adds the file, which lies in the listed folder `folder`, to the playlist
    // of the first-level folder that holds it.
    void Add(std::string filePath, std::size_t folder, RunGuard& guard);

    // Writes every playlist, in the order their folders were first met, into
    // its folder as it is found now from `start` by its listed name: a
    // folder renamed or replaced meanwhile gets none. `undo`, when given,
    // keeps what each playlist replaced.
    void SaveAll(const FolderHandle& start, RunGuard& guard, UndoRecorder* undo = nullptr);

    std::size_t Count() const { return playlists_.size(); }

  private:
    struct Playlist {
        std::size_t Folder;  // the first-level folder
        std::unique_ptr<PlaylistBuilder> Builder;
    };

    const TreeListing& listing_;
    std::vector<Playlist> playlists_;
    // First-level folder -> index in playlists_. Folders differ by name exactly,
    // case included, as the file system tells them apart.
    std::unordered_map<std::size_t, std::size_t> index_;
};

}  // namespace korvalin
