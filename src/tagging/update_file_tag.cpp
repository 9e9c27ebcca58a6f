#include "tagging/update_file_tag.h"

#include <vector>

#include "base/path_functions.h"
#include "base/text.h"

namespace korvalin {

bool BindFileForTagging(TagObject& tag, FileHandle file, RunGuard& guard, bool makeWritable,
                        UndoRecorder* undo) {
    if (makeWritable) {
        guard.Step([&] {
            file.MakeWritable();
            if (undo != nullptr) undo->ModeChanged(file.Status().Mode);
        });
    }
    bool bound = false;
    guard.Step([&] {
        tag.BindFile(std::move(file));
        bound = true;
    });
    return bound;
}

FileTagResult UpdateFileTag(TagObject& tag, const std::string& folderPath,
                            const std::string& baseName, bool AlbumFromFolder, RunGuard& guard,
                            bool bound) {
    // The added extension is what the base-name rule cuts off, so the album is
    // the folder's whole name, dots included.
    std::string albumName;
    guard.Step([&] { albumName = SplitPath(folderPath + ".$$$", PathBaseName); });

    std::vector<std::string> fields;
    guard.Step([&] { fields = SplitText(baseName, "-", true); });
    const std::size_t n = fields.size();

    bool changed = false;

    bool read = false;
    guard.Step([&] {
        tag.Read();
        read = true;
    });
    // A file that the writer took up but could not read (not MPEG audio, cut
    // short, changed under the run) is one error entry: writing a tag into it
    // blind could only fail again or damage what the writer did not understand.
    if (bound && !read) return FileTagResult::NotSaved;

    if (n == 1) {
        if (guard.Test([&] {
                const std::string artist = Trim(tag.Artist());
                return artist.empty() || ToLower(artist) == "other";
            })) {
            guard.Step([&] { tag.Artist("UNKNOWN"); });
            changed = true;
        }
        if (guard.Test([&] { return !SameText(tag.Song(), tag.StoredText(baseName)); })) {
            guard.Step([&] { tag.Song(Trim(baseName)); });
            changed = true;
        }
    }

    if (n > 1) {
        // The "-" separators are not put back: "A - B - C" gives the song "BC".
        std::string songText;
        for (std::size_t i = 1; i < n; ++i) songText += Trim(fields[i]);
        if (guard.Test([&] { return !SameText(tag.Song(), tag.StoredText(songText)); })) {
            guard.Step([&] { tag.Song(songText); });
            changed = true;
        }
        if (guard.Test([&] { return !SameText(tag.Artist(), tag.StoredText(fields[0])); })) {
            guard.Step([&] { tag.Artist(Trim(fields[0])); });
            changed = true;
        }
    }

    if (AlbumFromFolder &&
        guard.Test([&] { return !SameText(tag.Album(), tag.StoredText(albumName)); })) {
        guard.Step([&] { tag.Album(albumName); });
        changed = true;
    }

    if (!changed) return FileTagResult::Unchanged;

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
