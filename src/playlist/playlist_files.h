#pragma once

#include <string>
#include <vector>

#include "platform/tree_listing.h"
#include "playlist/name_masks.h"

// Which files a playlist of a folder lists, and in which order.
namespace korvalin {

// `paths` (absolute, in the native style) in playlist order: a folder's own
// files in name order, then those of each of its subfolders in name order, as
// a listing sorted by name would give them.
std::vector<std::string> InPlaylistOrder(std::vector<std::string> paths);

// The files in `folder` (and its subfolders when `recursive`) whose names
// match `masks`, in playlist order. Hidden and system files are not taken;
// links to files are, links to folders are not entered. A folder that cannot
// be listed is reported to `onUnlisted` and passed over.
std::vector<std::string> FindPlaylistFiles(const std::string& folder, bool recursive,
                                           const NameMasks& masks,
                                           const UnlistedFolderHandler& onUnlisted);

}  // namespace korvalin
