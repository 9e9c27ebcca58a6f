#pragma once

#include <cstdint>
#include <cstdio>
#include <optional>
#include <string>

namespace korvalin {

// What `korvalin playlist make` takes.
struct PlaylistMakeOptions {
    std::string Folder;
    std::optional<std::string> Name;  // the playlists' name; the folder's name when absent
    std::string Pattern = "*.mp3";    // comma-separated masks, matched ignoring case
    bool Recursive = false;
    std::int64_t MaxEntries = 0;  // entries per numbered playlist; 0: one playlist
    bool Shuffle = false;
    bool Dated = false;
    std::optional<std::string> Out;  // where the playlists go; the folder when absent
};

// Writes the playlist (or the numbered playlists) of the files in the folder
// that match the pattern, prints the path of each one written and a summary.
// Returns the exit status.
int RunPlaylistMake(const PlaylistMakeOptions& options, std::FILE* out = stdout,
                    std::FILE* err = stderr);

}  // namespace korvalin
