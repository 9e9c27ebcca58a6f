#pragma once

#include <optional>
#include <string>

#include "platform/file_access.h"

namespace korvalin {

// The folders below the start folder, opened one name at a time and never
// through a link, so that a link put in since cannot lead the undo out of
// the tree. Changes come folder by folder: the last one is kept.
class FoldersBelowStart {
  public:
    // `start` must outlive this object.
    explicit FoldersBelowStart(const FolderHandle& start) : start_(start) {}

    // The folder `relativeFolder` below the start folder ("." is the start
    // folder itself); a name ".." is refused with a Failure.
    const FolderHandle& Open(const std::string& relativeFolder);

  private:
    const FolderHandle& start_;
    std::optional<FolderHandle> last_;
    std::string lastPath_;
};

}  // namespace korvalin
