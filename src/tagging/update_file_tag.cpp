#include "tagging/update_file_tag.h"

#include <optional>
#include <vector>

#include "tagging/name_rule.h"

namespace korvalin {

namespace {

// The field's value as the writer holds it; nothing when it could not be read
// (the failure is one entry).
std::optional<std::string> ReadField(TagObject& tag, TagField field, RunGuard& guard) {
    std::optional<std::string> value;
    guard.Step([&] {
        switch (field) {
            case TagField::Artist:
                value = tag.Artist();
                break;
            case TagField::Song:
                value = tag.Song();
                break;
            case TagField::Album:
                value = tag.Album();
                break;
        }
    });
    return value;
}

void SetField(TagObject& tag, const FieldUpdate& update) {
    switch (update.Field) {
        case TagField::Artist:
            tag.Artist(update.Value);
            break;
        case TagField::Song:
            tag.Song(update.Value);
            break;
        case TagField::Album:
            tag.Album(update.Value);
            break;
    }
}

}  // namespace

void MakeWritableForTagging(FileHandle& file, RunGuard& guard, UndoRecorder* undo) {
    guard.Step([&] {
        file.MakeWritable();
        if (undo != nullptr) undo->ModeChanged(file.Status().Mode);
    });
}

bool BindFileForTagging(TagObject& tag, FileHandle file, RunGuard& guard) {
    bool bound = false;
    guard.Step([&] {
        tag.BindFile(std::move(file));
        bound = true;
    });
    return bound;
}

FileTagResult UpdateFileTag(TagObject& tag, const std::string& folderPath,
                            const std::string& baseName, bool albumFromFolder, RunGuard& guard,
                            bool bound) {
    bool read = false;
    guard.Step([&] {
        tag.Read();
        read = true;
    });
    // A file that the writer took up but could not read (not MPEG audio, cut
    // short, changed under the run) is one error entry: writing a tag into it
    // blind could only fail again or damage what the writer did not understand.
    if (bound && !read) return FileTagResult::NotSaved;

    // Only the fields the rule compares are read, so that a writer that fails
    // on each of them fails once per field the rule works with.
    const ComparedFields compared = FieldsTheNameRuleCompares(baseName, albumFromFolder);
    CurrentTag current;
    if (compared.ArtistAndSong) {
        current.Artist = ReadField(tag, TagField::Artist, guard);
        current.Song = ReadField(tag, TagField::Song, guard);
    }
    if (compared.Album) current.Album = ReadField(tag, TagField::Album, guard);

    const std::vector<FieldUpdate> changes =
        NameRuleChanges(baseName, folderPath, albumFromFolder, current,
                        [&tag](const std::string& value) { return tag.StoredText(value); });
    if (changes.empty()) return FileTagResult::Unchanged;
    for (const FieldUpdate& change : changes) guard.Step([&] { SetField(tag, change); });

    SaveOutcome outcome = SaveOutcome::NotWritten;
    bool raised = true;
    guard.Step([&] {
        outcome = tag.Save();
        raised = false;
    });
    if (outcome == SaveOutcome::Written) return FileTagResult::Saved;
    if (outcome == SaveOutcome::NothingToWrite) return FileTagResult::Unchanged;
    // A tag that was meant to be written and was not must never pass in
    // silence; a Save that raised has already been logged.
    if (!raised) {
        guard.Report({errors::FileSystem, "UpdateFileTag",
                      "The tag could not be saved: the file could not be opened or written."});
    }
    return FileTagResult::NotSaved;
}

}  // namespace korvalin
