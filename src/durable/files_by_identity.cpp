#include "durable/files_by_identity.h"

#include "platform/tree_listing.h"

namespace korvalin {

namespace {

std::map<FileIdentity, std::string> FilesBelow(const std::string& folder) {
    std::map<FileIdentity, std::string> files;
    try {
        const FolderHandle start = FolderHandle::Open(folder);
        const TreeListing listing = ListTree(start, true, false, [](auto&&...) {});
        ListedFolders folders(start, listing);
        for (const ListedEntry& entry : listing.Entries) {
            if (entry.Kind != EntryKind::File) continue;
            try {
                const std::optional<FileStatus> status =
                    folders.Open(entry.Folder).EntryStatus(entry.Name);
                if (status) files.emplace(status->Identity, listing.PathOf(entry));
            } catch (const Failure&) {
                // A folder gone since it was listed hides nothing sought.
            }
        }
    } catch (const Failure&) {
        // Nothing can be found in a folder that cannot be opened.
    }
    return files;
}

}  // namespace

std::optional<std::string> FilesByIdentity::PathOf(const FileIdentity& identity) {
    if (!found_) found_ = FilesBelow(folder_);
    const auto file = found_->find(identity);
    if (file == found_->end()) return std::nullopt;
    return file->second;
}

}  // namespace korvalin
