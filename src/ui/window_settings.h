#pragma once

#include <string>

#include "tagging/run_options.h"

namespace korvalin {

// What the window remembers from one start of the program to the next, in the
// settings file's usual section: the folder text ("LastDir"), the tag
// ("TagVersion": id3v1 or id3v2) and the three options ("Recursive",
// "AlbumFromFolder", "TopLevelPls": 1 or 0). A missing key, or a value that
// is none of these, gives the window's first-start choice.
struct WindowChoices {
    std::string LastDir;
    TagVersion Tag = TagVersion::Id3v1;
    bool Recursive = true;
    bool AlbumFromFolder = true;
    bool PlaylistPerTopFolder = true;
};

WindowChoices LoadWindowChoices(const std::string& settingsFolder);
void StoreWindowChoices(const WindowChoices& choices, const std::string& settingsFolder);

}  // namespace korvalin
