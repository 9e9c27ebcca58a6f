#pragma once

#include <cstddef>
#include <memory>
#include <string>
#include <unordered_map>
#include <vector>

#include "playlist/cplaylist.h"
#include "tagging/run_guard.h"

namespace korvalin {

// One playlist per first-level subfolder of the start folder, listing every
// MP3 file below it in the order the run takes them up. Files directly in the
// start folder join none.
class TopLevelPlaylists {
  public:
    explicit TopLevelPlaylists(const std::string& startFolder);

    // Adds the file (which lies in folderPath) to its subfolder's playlist.
    void Add(std::string filePath, const std::string& folderPath, RunGuard& guard);

    // Writes every playlist, in the order their subfolders were first met.
    void SaveAll(RunGuard& guard);

    std::size_t Count() const { return playlists_.size(); }

  private:
    std::string start_;  // the start folder with its trailing separator
    std::vector<std::unique_ptr<CPlayList>> playlists_;
    // Keys compare without regard to case: folded key -> index in playlists_.
    std::unordered_map<std::string, std::size_t> index_;
};

}  // namespace korvalin
