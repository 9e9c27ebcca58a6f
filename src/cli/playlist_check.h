#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace korvalin {

// What `korvalin playlist check` takes.
struct PlaylistCheckOptions {
    std::vector<std::string> Files;
    bool DryRun = false;  // report what would be removed, change nothing
};

// Removes from each playlist the entries that no longer lead to a file, and
// prints each one removed and a count per playlist. A playlist is rewritten
// only when something was removed, through a copy that replaces it whole.
// Returns the exit status.
int RunPlaylistCheck(const PlaylistCheckOptions& options, std::FILE* out = stdout,
                     std::FILE* err = stderr);

}  // namespace korvalin
