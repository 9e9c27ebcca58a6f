#pragma once

#include <cstdio>
#include <string>

namespace korvalin {

// What `korvalin playlist copy` takes.
struct PlaylistCopyOptions {
    std::string Name;  // the playlists' name, without number and ".m3u"
    std::string From;
    std::string To;
};

// Copies the numbered playlists of the name from one folder to another, after
// moving the numbered playlists of that name already there to the trash, and
// prints the path of each copy. Returns the exit status.
int RunPlaylistCopy(const PlaylistCopyOptions& options, std::FILE* out = stdout,
                    std::FILE* err = stderr);

}  // namespace korvalin
