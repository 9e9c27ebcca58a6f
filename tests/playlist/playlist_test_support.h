#pragma once

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <tuple>
#include <vector>

#include "playlist/playlist_builder.h"
#include "support/temp_dir.h"

namespace korvalin::test {

using StatusEvent = std::tuple<std::int64_t, std::int64_t, std::string>;

// Records every WorkStatus event of the playlist.
inline void RecordEvents(PlaylistBuilder& playlist, std::vector<StatusEvent>& events) {
    playlist.WorkStatus = [&events](std::int64_t current, std::int64_t total,
                                    const std::string& message) {
        events.emplace_back(current, total, message);
    };
}

// The lines of a playlist file whose every line ends in CR LF.
inline std::vector<std::string> CrLfLines(const std::string& bytes) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < bytes.size()) {
        const std::size_t end = bytes.find("\r\n", start);
        if (end == std::string::npos) {
            lines.push_back("<no CR LF at the end>" + bytes.substr(start));
            break;
        }
        lines.push_back(bytes.substr(start, end - start));
        start = end + 2;
    }
    return lines;
}

}  // namespace korvalin::test
