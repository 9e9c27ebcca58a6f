#pragma once

#include <map>
#include <optional>
#include <string>

#include "platform/file_access.h"

namespace korvalin {

// Finds files by their identity (device and inode) below a folder, so that a
// file can be found again after it was renamed or its folder was. The folder
// is walked once, on the first file asked for: a run that finds every file
// where it was walks nothing.
class FilesByIdentity {
  public:
    explicit FilesByIdentity(std::string folder) : folder_(std::move(folder)) {}

    // The path of the regular file below the folder that has `identity`;
    // nothing when there is none, or the folder cannot be walked.
    std::optional<std::string> PathOf(const FileIdentity& identity);

  private:
    std::string folder_;
    std::optional<std::map<FileIdentity, std::string>> found_;
};

}  // namespace korvalin
