/*
 * Walks a relative path down from the start folder one name at a time, and answers a repeated
 * request for the same path from the folder it kept.
 */
#include "tagging/folders_below_start.h"

#include <string_view>

#include "base/error.h"
#include "base/path_functions.h"

namespace korvalin {

namespace {
constexpr const char* Source = "Undo";
}  // namespace

const FolderHandle& FoldersBelowStart::Open(const std::string& relativeFolder) {
    if (!last_ || relativeFolder != lastPath_) {
        FolderHandle folder = start_;
        for (std::size_t at = 0; at < relativeFolder.size();) {
            std::size_t slash = at;
            while (slash < relativeFolder.size() && !IsSeparator(relativeFolder[slash])) {
                ++slash;
            }
            // "." stands for the start folder itself.
            const std::string_view name = std::string_view(relativeFolder).substr(at, slash - at);
            if (name == "..") {
                throw Failure(errors::PathNotFound, Source,
                              "The record names a folder outside the start folder.");
            }
            if (name != ".") folder = folder.OpenSubfolder(name);
            at = slash + 1;
        }
        // Kept only once the whole walk has succeeded, so a failure leaves the earlier folder and
        // its path matching. The returned reference is to this member: opening another path
        // changes what it refers to.
        last_ = std::move(folder);
        lastPath_ = relativeFolder;
    }
    return *last_;
}

}  // namespace korvalin
