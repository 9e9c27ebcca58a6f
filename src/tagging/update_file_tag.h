#pragma once

#include <string>

#include "durable/undo_record.h"
#include "platform/file_access.h"
#include "tagging/run_guard.h"
#include "tagging/tag_object.h"

namespace korvalin {

// What became of one file.
enum class FileTagResult {
    Unchanged,  // the tag already held what the name says; nothing was written
    Saved,      // at least one field differed and the tag was saved
    NotSaved,   // a field differed but the tag could not be saved (logged)
};

// Lets the owner write the file, opened and checked by the caller, from now on,
// and tells `undo` (when given) its new mode. Guarded.
void MakeWritableForTagging(FileHandle& file, RunGuard& guard, UndoRecorder* undo);

// Hands the file, opened and checked by the caller, to the tag writer, which
// then works on it and nothing else. Guarded. True when the writer took the file.
bool BindFileForTagging(TagObject& tag, FileHandle file, RunGuard& guard);

// Brings the bound file's Artist, Song and (with albumFromFolder) Album in
// line with its base name and the name of its folder (NameRuleChanges),
// writing only what differs. Each step on the writer is guarded: failures go to
// `guard` and the next step follows; a field that could not be read is set.
// `bound` says whether the writer took the file.
FileTagResult UpdateFileTag(TagObject& tag, const std::string& folderPath,
                            const std::string& baseName, bool albumFromFolder, RunGuard& guard,
                            bool bound = true);

}  // namespace korvalin
