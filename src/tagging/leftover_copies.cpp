#include "tagging/leftover_copies.h"

#include "base/error.h"

namespace korvalin {

void RemoveLeftoverCopies(const TreeListing& listing, ListedFolders& folders) {
    for (const ListedEntry& copy : listing.LeftoverCopies) {
        try {
            folders.Open(copy.Folder).RemoveFile(copy.Name);
        } catch (const Failure&) {
            // A folder that went away took its copies with it.
        }
    }
}

}  // namespace korvalin
