#include "tagging/name_rule.h"

#include "base/path_functions.h"
#include "base/text.h"

namespace korvalin {

namespace {

// An Artist that a name without "-" may replace: none, or the placeholder "other".
bool NamesNoArtist(const std::string& artist) {
    const std::string trimmed = Trim(artist);
    return trimmed.empty() || ToLower(trimmed) == "other";
}

}  // namespace

ComparedFields FieldsTheNameRuleCompares(std::string_view baseName, bool albumFromFolder) {
    // Split at "-" with a trailing one ignored, every name but the empty one
    // has at least one field.
    return {.ArtistAndSong = !baseName.empty(), .Album = albumFromFolder};
}

std::vector<FieldUpdate> NameRuleChanges(std::string_view baseName, std::string_view folderPath,
                                         bool albumFromFolder, const CurrentTag& current,
                                         const StoredTextRule& storedText) {
    const auto differs = [&](const std::optional<std::string>& value, const std::string& derived) {
        return !value || !SameText(*value, storedText ? storedText(derived) : derived);
    };

    std::vector<FieldUpdate> changes;
    // A non-empty delimiter: SplitText cannot fail.
    const std::vector<std::string> fields = SplitText(baseName, "-", true);
    if (fields.size() == 1) {
        if (!current.Artist || NamesNoArtist(*current.Artist)) {
            changes.push_back({TagField::Artist, "UNKNOWN"});
        }
        if (differs(current.Song, std::string(baseName))) {
            changes.push_back({TagField::Song, Trim(baseName)});
        }
    } else if (fields.size() > 1) {
        // The "-" separators are not put back: "A - B - C" gives the song "BC".
        std::string song;
        for (std::size_t i = 1; i < fields.size(); ++i) song += Trim(fields[i]);
        if (differs(current.Song, song)) changes.push_back({TagField::Song, song});
        if (differs(current.Artist, fields[0])) {
            changes.push_back({TagField::Artist, Trim(fields[0])});
        }
    }

    if (albumFromFolder) {
        // The added extension is what the base-name rule cuts off, so the album
        // is the folder's whole name, dots included.
        std::string album = SplitPath(std::string(folderPath) + ".$$$", PathBaseName);
        if (differs(current.Album, album)) changes.push_back({TagField::Album, std::move(album)});
    }
    return changes;
}

}  // namespace korvalin
