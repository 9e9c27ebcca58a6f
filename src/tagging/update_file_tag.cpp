#include "tagging/update_file_tag.h"

#include <vector>

#include "platform/file_attributes.h"
#include "platform/path_functions.h"
#include "platform/text.h"

namespace korvalin {

namespace {

bool IsGone(const Failure& failure) {
    return failure.Record().Number == errors::FileNotFound ||
           failure.Record().Number == errors::PathNotFound;
}

// What a derived value is compared by: its first 30 characters. Counted after
// the blanks around it are gone, as a writer that keeps 30 characters counts
// them; otherwise a long value that begins with a blank would never match
// what was written and the file would be saved again on every run.
std::string Compared(const std::string& value) { return LeftChars(Trim(value), CompareWidth); }

}  // namespace

FileTagResult UpdateFileTag(TagObject& tag, const std::string& filePath,
                            const std::string& folderPath, const std::string& baseName,
                            bool AlbumFromFolder, RunGuard& guard, bool makeWritable,
                            std::optional<mode_t> knownMode) {
    // The added extension is what the base-name rule cuts off, so the album is
    // the folder's whole name, dots included.
    std::string albumName;
    guard.Step([&] { albumName = SplitPath(folderPath + ".$$$", PathBaseName); });

    std::vector<std::string> fields;
    std::size_t n = 0;
    guard.Step([&] { n = SplitText(fields, baseName, "-", true); });

    bool changed = false;

    if (makeWritable) {
        bool gone = false;
        guard.Step([&] {
            try {
                if (knownMode) {
                    SetAttributesNormal(filePath, *knownMode);
                } else {
                    SetAttributesNormal(filePath);
                }
            } catch (const Failure& failure) {
                gone = IsGone(failure);
                throw;
            }
        });
        // A file that vanished since the search has nothing left to tag.
        if (gone) return FileTagResult::FileGone;
    }

    bool bound = false;
    guard.Step([&] {
        tag.FileName(filePath);
        bound = true;
    });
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
        if (guard.Test([&] { return !SameText(tag.Song(), Compared(baseName)); })) {
            guard.Step([&] { tag.Song(Trim(baseName)); });
            changed = true;
        }
    }

    if (n > 1) {
        // The "-" separators are not put back: "A - B - C" gives the song "BC".
        std::string songText;
        for (std::size_t i = 2; i <= n; ++i) songText += Trim(fields[i]);
        if (guard.Test([&] { return !SameText(tag.Song(), Compared(songText)); })) {
            guard.Step([&] { tag.Song(songText); });
            changed = true;
        }
        if (guard.Test([&] { return !SameText(tag.Artist(), Compared(fields[1])); })) {
            guard.Step([&] { tag.Artist(Trim(fields[1])); });
            changed = true;
        }
    }

    if (AlbumFromFolder &&
        guard.Test([&] { return !SameText(tag.Album(), Compared(albumName)); })) {
        guard.Step([&] { tag.Album(albumName); });
        changed = true;
    }

    if (!changed) return FileTagResult::Unchanged;

    bool saved = false;
    bool raised = true;
    guard.Step([&] {
        saved = tag.Save();
        raised = false;
    });
    if (saved) return FileTagResult::Saved;
    // A tag that was meant to be written and was not must never pass in
    // silence; a Save that raised has already been logged.
    if (!raised) {
        guard.Report({errors::FileSystem, "UpdateFileTag",
                      "The tag could not be saved: the file could not be opened or written."});
    }
    return FileTagResult::NotSaved;
}

}  // namespace korvalin
