#pragma once

#include <string>
#include <vector>

#include "playlist/playlist_builder.h"

namespace korvalin {

// The entries of the playlist builder, in order.
inline std::vector<std::string> EntriesOf(const PlaylistBuilder& playlist) {
    std::vector<std::string> entries(static_cast<std::size_t>(playlist.GetFilesCount()));
    playlist.GetAllFiles(entries);
    return entries;
}

}  // namespace korvalin
