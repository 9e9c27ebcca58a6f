#pragma once

#include "platform/tree_listing.h"

namespace korvalin {

// Removes the copies that a run or an undo killed while replacing a file left
// behind. No other run is at work in this tree, as the caller's locks tell.
void RemoveLeftoverCopies(const TreeListing& listing, ListedFolders& folders);

}  // namespace korvalin
