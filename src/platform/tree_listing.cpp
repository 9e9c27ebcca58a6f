/*
 * Lists a folder tree into one TreeListing and later reopens its folders from that listing.
 * TreeWalk goes depth first with its own stack of open folders and appends to the listing's
 * vectors. Folders, entries and links refer to each other by index into those vectors, so nothing
 * may be reordered or erased afterwards. ListedFolders climbs the Parent indexes to find the way
 * to a folder, then opens it level by level and compares identities. It holds a reference to the
 * listing, which must outlive it.
 */
#include "platform/tree_listing.h"

#include <unordered_set>
#include <utility>

#include "base/path_functions.h"

namespace korvalin {

namespace {

// The product is formed before the device is mixed in, because * binds tighter than ^. A collision
// costs only time: the set still compares the identities themselves.
struct IdentityHash {
    std::size_t operator()(const FileIdentity& id) const noexcept {
        return std::hash<std::uint64_t>{}(id.Inode * 0x9E3779B97F4A7C15ull ^ id.Device);
    }
};

class TreeWalk {
  public:
    TreeWalk(TreeListing& listing, bool recursive, bool includeFolders,
             const UnlistedFolderHandler& onUnlisted)
        : listing_(listing),
          recursive_(recursive),
          includeFolders_(includeFolders),
          onUnlisted_(onUnlisted) {}

    void Run(const FolderHandle& start) {
        // The start folder must take index 0: List and ListedFolders::Open recognise it by that
        // number.
        listing_.Folders.push_back({start.Path(), {}, NoFolder, NoFolder, start.Identity()});
        seen_.insert(start.Identity());
        // A folder's subfolders wait until its own listing has ended; the
        // innermost level is worked off first. Only the folders along the
        // current path are held open.
        struct Level {
            FolderHandle folder;
            std::vector<std::size_t> subfolders;
            std::size_t next = 0;
        };
        std::vector<Level> levels;
        levels.push_back({start, List(start, 0), 0});
        if (!recursive_) return;
        while (!levels.empty()) {
            // This reference ends with the push_back below, which may move the levels, so it is
            // fetched anew on each round.
            Level& level = levels.back();
            if (level.next == level.subfolders.size()) {
                levels.pop_back();
                continue;
            }
            // The position advances before the open, so a subfolder that fails or is skipped is
            // not tried again.
            const std::size_t index = level.subfolders[level.next++];
            try {
                FolderHandle folder = level.folder.OpenSubfolder(listing_.Folders[index].Name);
                // The skipped folder stays in Folders, but with the empty identity it was listed
                // with and with nothing below it.
                if (!seen_.insert(folder.Identity()).second) continue;  // a mount seen before
                listing_.Folders[index].Identity = folder.Identity();
                std::vector<std::size_t> subfolders = List(folder, index);
                levels.push_back({std::move(folder), std::move(subfolders), 0});
            } catch (const std::exception& failure) {
                Unlisted(index, failure);
            }
        }
    }

  private:
    // Takes the entries of one folder; returns the subfolders to walk.
    std::vector<std::size_t> List(const FolderHandle& folder, std::size_t index) {
        // Filled only for a recursive walk. It also stays empty when the listing fails, so Run
        // pushes such a level and pops it on the next round.
        std::vector<std::size_t> subfolders;
        std::vector<FolderEntry> entries;
        try {
            entries = folder.List();
        } catch (const std::exception& failure) {
            Unlisted(index, failure);
            return subfolders;
        }
        for (FolderEntry& entry : entries) {
            // A copy's name is hidden on POSIX systems by its dot alone;
            // Windows may show it, so it is told by its name first.
            if (entry.Kind == EntryKind::File && IsReplacementCopyName(entry.Name)) {
                listing_.LeftoverCopies.push_back({index, std::move(entry.Name), entry.Kind});
                continue;
            }
            if (entry.Hidden) continue;
            switch (entry.Kind) {
                case EntryKind::Folder: {
                    const std::size_t sub = listing_.Folders.size();
                    // A folder directly below the start is its own first level, and deeper ones
                    // inherit the value. If the start holds a (1) and c (2), and a holds b (3),
                    // then b gets Parent 1 and FirstLevel 1.
                    const std::size_t firstLevel =
                        index == 0 ? sub : listing_.Folders[index].FirstLevel;
                    listing_.Folders.push_back(
                        {folder.PathOf(entry.Name), entry.Name, index, firstLevel, {}});
                    if (includeFolders_) {
                        listing_.Entries.push_back({index, entry.Name, EntryKind::Folder});
                    }
                    if (recursive_) subfolders.push_back(sub);
                    break;
                }
                case EntryKind::Link:
                    // The key is the index the entry is about to get, so this must come before the
                    // push_back, which also moves the name away.
                    listing_.Links.emplace(listing_.Entries.size(), folder.FollowLink(entry.Name));
                    listing_.Entries.push_back({index, std::move(entry.Name), entry.Kind});
                    break;
                case EntryKind::File:
                    listing_.Entries.push_back({index, std::move(entry.Name), entry.Kind});
                    break;
                case EntryKind::Other:
                    break;  // pipes, sockets, devices: never listed, never opened
            }
        }
        return subfolders;
    }

    void Unlisted(std::size_t index, const std::exception& failure) {
        if (onUnlisted_) onUnlisted_(listing_.Folders[index].Path, RecordOf(failure, "FileAccess"));
    }

    TreeListing& listing_;
    const bool recursive_;
    const bool includeFolders_;
    const UnlistedFolderHandler& onUnlisted_;
    std::unordered_set<FileIdentity, IdentityHash> seen_;
};

}  // namespace

std::string TreeListing::PathOf(const ListedEntry& entry) const {
    return JoinPath(Folders[entry.Folder].Path, entry.Name);
}

TreeListing ListTree(const FolderHandle& start, bool recursive, bool includeFolders,
                     const UnlistedFolderHandler& onUnlisted) {
    TreeListing listing;
    TreeWalk(listing, recursive, includeFolders, onUnlisted).Run(start);
    return listing;
}

ListedFolders::ListedFolders(const FolderHandle& start, const TreeListing& listing)
    : listing_(listing) {
    chain_.emplace_back(0, start);
}

// Keeps the part of the open chain that leads to the wanted folder too and opens only the rest.
// The returned reference points into chain_, so it holds only until a call for another folder.
const FolderHandle& ListedFolders::Open(std::size_t folder) {
    if (chain_.back().first == folder) return chain_.back().second;
    // The folders from the start down to this one.
    std::vector<std::size_t> path;
    // Collected from the folder upwards, so the level nearest the start is last. With 0, 1, 3 open
    // and folder 4 below 1 wanted, path is {4, 1}: 1 matches, 3 does not, the chain is cut to 0, 1
    // and only 4 is opened.
    for (std::size_t at = folder; at != 0; at = listing_.Folders[at].Parent) path.push_back(at);
    std::size_t depth = 0;
    while (depth + 1 < chain_.size() && depth < path.size() &&
           chain_[depth + 1].first == path[path.size() - 1 - depth]) {
        ++depth;
    }
    chain_.resize(depth + 1);
    for (std::size_t i = path.size() - depth; i-- > 0;) {
        const ListedFolder& listed = listing_.Folders[path[i]];
        FolderHandle opened = chain_.back().second.OpenSubfolder(listed.Name);
        // The name may lead to another folder by now. The check comes before the handle joins the
        // chain, so after a failure the chain still holds only checked folders and can be used
        // again.
        if (!(opened.Identity() == listed.Identity)) {
            throw Failure(errors::PathNotFound, "FileAccess",
                          "Not entered: the folder " + listed.Path +
                              " was replaced by another one during the run.");
        }
        chain_.emplace_back(path[i], std::move(opened));
    }
    return chain_.back().second;
}

}  // namespace korvalin
