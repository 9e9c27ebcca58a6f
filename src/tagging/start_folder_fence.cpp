/*
 * Decides whether a file still lies in the start folder once links are resolved, by comparing real
 * paths as text. Check settles the holding folder first, then the file itself if it is a link, and
 * throws when either leads out.
 */
#include "tagging/start_folder_fence.h"

#include <stdlib.h>
#include <sys/stat.h>

#include <cerrno>
#include <memory>

#include "platform/error.h"
#include "platform/path_functions.h"
#include "platform/text.h"

namespace korvalin {

namespace {

std::string Resolved(const std::string& path) {
    const std::unique_ptr<char, decltype(&::free)> resolved(::realpath(path.c_str(), nullptr),
                                                            &::free);
    if (!resolved) throw FileSystemFailure("StartFolderFence", "Cannot resolve", path, errno);
    return resolved.get();
}

[[noreturn]] void Refuse(const std::string& filePath) {
    throw Failure(
        errors::PermissionDenied, "StartFolderFence",
        "Left alone: " + filePath + " leads through a link to a file outside the start folder.");
}

}  // namespace

StartFolderFence::StartFolderFence(const std::string& startFolder)
    : root_(AddBackslash(Resolved(Trim(startFolder)))) {}

// The added "/" lets the root match itself and keeps siblings out: with root_ "/music/", "/music"
// and "/music/a" are inside, "/music2" is not.
bool StartFolderFence::Inside(const std::string& resolved) const {
    return (resolved + "/").starts_with(root_);
}

std::optional<mode_t> StartFolderFence::Check(const std::string& filePath,
                                              const std::string& folderPath) {
    // Resolved may throw, so lastFolder_ is set last; a failure leaves the previous folder and its
    // answer paired.
    if (folderPath != lastFolder_) {
        lastFolderInside_ = Inside(Resolved(folderPath));
        lastFolder_ = folderPath;
    }
    if (!lastFolderInside_) Refuse(filePath);

    struct stat status {};
    // A file that is gone is reported by the tag step.
    if (::lstat(filePath.c_str(), &status) != 0) return std::nullopt;
    // Its folder is inside and the file is no link, so nothing more needs resolving.
    if (!S_ISLNK(status.st_mode)) return status.st_mode;
    if (!Inside(Resolved(filePath))) Refuse(filePath);
    // lstat described the link; stat gives the mode of the file it leads to.
    if (::stat(filePath.c_str(), &status) != 0) return std::nullopt;
    return status.st_mode;
}

}  // namespace korvalin
