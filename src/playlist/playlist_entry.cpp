#include "playlist/playlist_entry.h"

#include "platform/text.h"

namespace korvalin {

std::string ResolvePlaylistEntry(std::string_view entry, std::string_view playlistFolder,
                                 PathStyle style) {
    const char separator = style.Separator;
    const bool rooted = !entry.empty() && entry.front() == separator;
    if (style.NetworkPaths) {
        const bool drive = entry.size() >= 2 && entry[1] == ':';
        const bool network = entry.size() >= 2 && entry[0] == separator && entry[1] == separator;
        if (drive || network) return std::string(entry);
    } else if (rooted) {
        return std::string(entry);
    }
    if (Trim(playlistFolder).empty()) return std::string(entry);
    std::string joined(playlistFolder);
    // Joined without trimming: blanks at the end of a folder name are part of it.
    if (!rooted && joined.back() != separator) joined += separator;
    return joined + std::string(entry);
}

}  // namespace korvalin
