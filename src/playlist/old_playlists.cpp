/*
 * Compares two listings of a folder's numbered playlists: the constructor takes the first,
 * LookAgain the second, and each name of the first counts as gone or is kept with its path.
 */
#include "playlist/old_playlists.h"

#include <algorithm>

#include "playlist/folder_listing.h"
#include "playlist/playlist_names.h"

namespace korvalin {

std::vector<std::string> NumberedPlaylistsIn(const std::string& folder, const std::string& prefix) {
    std::vector<std::string> names = FileNamesIn(folder);
    std::erase_if(names,
                  [&](const std::string& name) { return !IsNumberedPlaylist(name, prefix); });
    return names;
}

// The listing reads the members, since the parameters are moved from by then; this relies on
// before_ being declared after folder_ and prefix_.
OldPlaylists::OldPlaylists(std::string folder, std::string prefix)
    : folder_(std::move(folder)),
      prefix_(std::move(prefix)),
      before_(NumberedPlaylistsIn(folder_, prefix_)) {}

void OldPlaylists::LookAgain() {
    const std::vector<std::string> now = NumberedPlaylistsIn(folder_, prefix_);
    trashed_ = 0;
    stayed_.clear();
    for (const std::string& name : before_) {
        if (std::find(now.begin(), now.end(), name) == now.end()) {
            ++trashed_;
        } else {
            stayed_.push_back(WithSeparator(folder_) + name);
        }
    }
}

}  // namespace korvalin
