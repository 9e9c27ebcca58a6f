/*
 * Works on the entry's text alone: the disk is not consulted. ResolvePlaylistEntry knows no URLs
 * and would join one to the folder like a relative path, so a caller that must keep them asks
 * IsUrlEntry first.
 */
#include "playlist/playlist_entry.h"

#include "base/text.h"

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
    // A blank folder leaves here, so back() below never reads an empty string.
    if (Trim(playlistFolder).empty()) return std::string(entry);
    std::string joined(playlistFolder);
    // Joined without trimming: blanks at the end of a folder name are part of it.
    if (!rooted && joined.back() != separator) joined += separator;
    return joined + std::string(entry);
}

bool IsUrlEntry(std::string_view entry) {
    const std::size_t colon = entry.find("://");
    if (colon == std::string_view::npos || colon < 2) return false;
    const auto letter = [](char c) { return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z'); };
    if (!letter(entry.front())) return false;
    for (const char c : entry.substr(1, colon - 1)) {
        const bool digit = c >= '0' && c <= '9';
        if (!letter(c) && !digit && c != '+' && c != '-' && c != '.') return false;
    }
    return true;
}

}  // namespace korvalin
