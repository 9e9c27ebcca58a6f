#pragma once

#include <string>
#include <vector>

#include "playlist/cplaylist.h"

namespace korvalin {

// The entries of the playlist builder, in order.
inline std::vector<std::string> EntriesOf(const CPlayList& playlist) {
    std::vector<std::string> entries(static_cast<std::size_t>(playlist.GetFilesCount()));
    playlist.GetAllFiles(entries);
    return entries;
}

}  // namespace korvalin
