#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

namespace korvalin {

// Keeps a run inside its start folder: a file reached through a link (to the
// file itself or to a folder above it) that leads outside the start folder is
// never written through. A run started on ~/Music must not change a file
// elsewhere, least of all when run as root.
class StartFolderFence {
  public:
    explicit StartFolderFence(const std::string& startFolder);

    // Raises a Failure when the file, with its links resolved, lies outside
    // the start folder. `folderPath` is the folder that holds it. Returns the
    // file's mode (links followed), which the check has to look up anyway;
    // nothing when the file is gone.
    std::optional<mode_t> Check(const std::string& filePath, const std::string& folderPath);

  private:
    bool Inside(const std::string& resolved) const;

    std::string root_;  // the start folder, links resolved, ending with "/"
    // Files come folder by folder: the last folder's answer is kept.
    std::string lastFolder_;
    bool lastFolderInside_ = true;
};

}  // namespace korvalin
