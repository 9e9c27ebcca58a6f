#pragma once

#include <cstddef>
#include <functional>
#include <string>
#include <unordered_map>
#include <vector>

#include "base/error.h"
#include "platform/file_access.h"

namespace korvalin {

inline constexpr std::size_t NoFolder = static_cast<std::size_t>(-1);

// A real folder of a listed tree, reached from the start folder by entries
// that are no links.
struct ListedFolder {
    std::string Path;                   // the start folder's path, then "/" and one name per level
    std::string Name;                   // its entry in Parent; empty for the start folder
    std::size_t Parent = NoFolder;      // NoFolder for the start folder
    std::size_t FirstLevel = NoFolder;  // the folder directly below the start that holds it
    FileIdentity Identity;
};

// An entry taken into the listing: a regular file, a link (never followed
// here), or a folder when folders are asked for.
struct ListedEntry {
    std::size_t Folder;  // index into TreeListing::Folders
    std::string Name;
    EntryKind Kind;
};

struct TreeListing {
    std::vector<ListedFolder> Folders;  // [0] is the start folder
    // A folder's own entries in listing order, then everything below each of
    // its subfolders in the order found (depth first).
    std::vector<ListedEntry> Entries;
    // What each listed link led to when it was listed, by index into Entries.
    std::unordered_map<std::size_t, FolderHandle::LinkTarget> Links;
    // Hidden copies that an interrupted replacement left behind.
    std::vector<ListedEntry> LeftoverCopies;

    std::string PathOf(const ListedEntry& entry) const;
};

// Called once for each folder that could not be opened or listed.
using UnlistedFolderHandler =
    std::function<void(const std::string& folder, const ErrorRecord& error)>;

// Lists the tree below `start`. Hidden entries (FolderEntry::Hidden) and
// pipes, sockets, devices and Windows' system entries are left out; links are listed as links and
// never walked, so each real folder is listed once, under its real path. With
// `recursive` false only the start folder itself is listed.
TreeListing ListTree(const FolderHandle& start, bool recursive, bool includeFolders,
                     const UnlistedFolderHandler& onUnlisted);

// Opens the folders of a listing again, from the start folder down, one
// entry at a time and never through a link, each checked to be the folder
// that was listed. Open folders along the last path are kept, so that files
// taken folder by folder cost one open per folder.
class ListedFolders {
  public:
    ListedFolders(const FolderHandle& start, const TreeListing& listing);

    // Raises a Failure when the folder, or one above it, is gone or has been
    // replaced (by a link, or by another folder) since it was listed.
    const FolderHandle& Open(std::size_t folder);

  private:
    const TreeListing& listing_;
    // Folders open along one path: chain_[0] is the start folder.
    std::vector<std::pair<std::size_t, FolderHandle>> chain_;
};

}  // namespace korvalin
