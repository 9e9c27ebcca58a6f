#pragma once

#include <string>

#include "tagging/run_guard.h"
#include "tagging/tag_object.h"

namespace korvalin {

// What became of one file.
enum class FileTagResult {
    Unchanged,  // the tag already held what the name says; nothing was written
    Saved,      // at least one field differed and the tag was saved
    NotSaved,   // a field differed but the tag could not be saved (logged)
};

// Hands the file, opened and checked by the caller, to the tag writer, which
// then works on it and nothing else; first, unless makeWritable is false (a
// dry run), the owner may write it from then on, and `undo` (when given) is
// told its new mode. Both steps are guarded. True when the writer took the file.
bool BindFileForTagging(TagObject& tag, FileHandle file, RunGuard& guard, bool makeWritable,
                        UndoRecorder* undo = nullptr);

// Brings the bound file's Artist, Song and (with AlbumFromFolder) Album in
// line with its base name ("Artist - Song") and the name of its folder,
// writing only what differs. A derived value is compared as the writer would
// store it. Every step is guarded: failures go to `guard` and the next step
// follows. `bound` says whether the writer took the file.
FileTagResult UpdateFileTag(TagObject& tag, const std::string& folderPath,
                            const std::string& baseName, bool AlbumFromFolder, RunGuard& guard,
                            bool bound = true);

}  // namespace korvalin
