#pragma once

#include <sys/types.h>

#include <optional>
#include <string>

#include "tagging/run_guard.h"
#include "tagging/tag_object.h"

namespace korvalin {

// What became of one file.
enum class FileTagResult {
    Unchanged,  // the tag already agreed with the name; nothing was written
    Saved,      // at least one field differed and the tag was saved
    NotSaved,   // a field differed but the tag could not be saved (logged)
    FileGone,   // the file was no longer there (logged)
};

// Compare width: a derived value is compared by its first 30 characters.
inline constexpr std::size_t CompareWidth = 30;

// Brings the file's Artist, Song and (with AlbumFromFolder) Album in line with
// its base name ("Artist - Song") and the name of its folder, writing only
// what differs. Every step is guarded: failures go to `guard` and the next
// step follows. With makeWritable false (a dry run) the file's permission bits
// are left alone. `knownMode` is the file's mode when the caller has just
// looked it up, which saves looking it up again.
FileTagResult UpdateFileTag(TagObject& tag, const std::string& filePath,
                            const std::string& folderPath, const std::string& baseName,
                            bool AlbumFromFolder, RunGuard& guard, bool makeWritable = true,
                            std::optional<mode_t> knownMode = std::nullopt);

}  // namespace korvalin
