#pragma once

#include <cstdio>
#include <string>

namespace korvalin {

// What `korvalin playlist expand` takes.
struct PlaylistExpandOptions {
    std::string File;
    std::string Types = "mp3";  // extensions without dots, separated by ","
};

// Replaces each entry of the playlist that names a folder or another M3U
// playlist by the files of the types that it holds, prints what each became
// and rewrites the playlist through a copy that replaces it whole. Entries
// that name files, or nothing, stay as they are. Returns the exit status.
int RunPlaylistExpand(const PlaylistExpandOptions& options, std::FILE* out = stdout,
                      std::FILE* err = stderr);

}  // namespace korvalin
