/*
 * Helper for tests that compare the progress events of a playlist builder with an expected list.
 */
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
    // The handler holds a reference, so the vector has to outlive the last event; assigning it
    // replaces any earlier handler.
    playlist.WorkStatus = [&events](std::int64_t current, std::int64_t total,
                                    const std::string& message) {
        events.emplace_back(current, total, message);
    };
}

}  // namespace korvalin::test
