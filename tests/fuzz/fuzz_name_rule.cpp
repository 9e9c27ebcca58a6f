// The file-name rule (NameRuleChanges) on any base name, folder path and
// current tag values.
//
// Input: one byte of flags (bit 0: AlbumFromFolder; bit 1: the writer stores
// values as an ID3v1 tag does, cut to 30 characters of ISO-8859-1, rather
// than whole; bits 2, 3 and 4: the current Artist, Song, Album could not be
// read), then the base name, the folder path, and the tag's current Artist,
// Song and Album, separated by NUL.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "base/path_functions.h"
#include "base/text.h"
#include "fuzz_support.h"
#include "id3v1/id3v1_tag.h"
#include "tagging/name_rule.h"

namespace {

using namespace korvalin;
using fuzz::Require;

std::optional<std::string>& FieldOf(CurrentTag& tag, TagField field) {
    switch (field) {
        case TagField::Artist:
            return tag.Artist;
        case TagField::Song:
            return tag.Song;
        case TagField::Album:
            break;
    }
    return tag.Album;
}

// The tag after the updates, each value as the writer stores it.
CurrentTag Applied(CurrentTag tag, const std::vector<FieldUpdate>& updates,
                   const StoredTextRule& stored) {
    for (const FieldUpdate& update : updates) {
        FieldOf(tag, update.Field) = stored ? stored(update.Value) : update.Value;
    }
    return tag;
}

// The update of `field`, or nothing; each field is updated once at most.
const FieldUpdate* UpdateOf(const std::vector<FieldUpdate>& updates, TagField field) {
    const FieldUpdate* found = nullptr;
    for (const FieldUpdate& update : updates) {
        if (update.Field != field) continue;
        Require(found == nullptr, "a field is updated twice");
        found = &update;
    }
    return found;
}

// Where `field` stands among the updates.
std::size_t PlaceOf(const std::vector<FieldUpdate>& updates, TagField field) {
    for (std::size_t i = 0; i < updates.size(); ++i) {
        if (updates[i].Field == field) return i;
    }
    return updates.size();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size == 0 || size > fuzz::MaxInputSize) return -1;
    const bool albumFromFolder = (data[0] & 1) != 0;
    const StoredTextRule stored =
        (data[0] & 2) != 0 ? StoredTextRule(Id3v1Tag::StoredText) : StoredTextRule();
    const auto parts = fuzz::SplitInput(data + 1, size - 1, 5);
    const std::string baseName(parts[0]), folderPath(parts[1]);
    CurrentTag current;
    if ((data[0] & 4) == 0) current.Artist = std::string(parts[2]);
    if ((data[0] & 8) == 0) current.Song = std::string(parts[3]);
    if ((data[0] & 16) == 0) current.Album = std::string(parts[4]);

    const std::vector<FieldUpdate> updates =
        NameRuleChanges(baseName, folderPath, albumFromFolder, current, stored);
    const FieldUpdate* artist = UpdateOf(updates, TagField::Artist);
    const FieldUpdate* song = UpdateOf(updates, TagField::Song);
    const FieldUpdate* album = UpdateOf(updates, TagField::Album);

    // The fields the rule does not compare are never changed, and what they
    // hold does not matter.
    const ComparedFields compared = FieldsTheNameRuleCompares(baseName, albumFromFolder);
    if (!compared.ArtistAndSong) {
        Require(!artist && !song, "an empty base name changed Artist or Song");
    }
    if (!compared.Album) Require(!album, "Album was changed without AlbumFromFolder");
    CurrentTag unread = current;
    if (!compared.ArtistAndSong) unread.Artist = unread.Song = std::nullopt;
    if (!compared.Album) unread.Album = std::nullopt;
    Require(NameRuleChanges(baseName, folderPath, albumFromFolder, unread, stored) == updates,
            "a field the rule does not compare changed its result");

    // A compared field that could not be read is always set.
    if (compared.ArtistAndSong) {
        Require(current.Artist || artist != nullptr, "an unread Artist was not set");
        Require(current.Song || song != nullptr, "an unread Song was not set");
    }
    if (compared.Album) Require(current.Album || album != nullptr, "an unread Album was not set");

    const std::vector<std::string> fields = SplitText(baseName, "-", true);
    if (fields.size() == 1) {
        const bool replaceable = !current.Artist || Trim(*current.Artist).empty() ||
                                 ToLower(Trim(*current.Artist)) == "other";
        Require((artist != nullptr) == replaceable,
                "Artist of a name without \"-\" handled wrongly");
        if (artist) Require(artist->Value == "UNKNOWN", "Artist was not set to UNKNOWN");
        if (song) Require(song->Value == Trim(baseName), "Song is not the trimmed name");
        if (artist && song) {
            Require(PlaceOf(updates, TagField::Artist) < PlaceOf(updates, TagField::Song),
                    "Song set before Artist for a name without \"-\"");
        }
    }
    if (fields.size() > 1) {
        // The separators are not put back into the song, nor kept in the artist.
        if (song) Require(song->Value.find('-') == std::string::npos, "Song holds \"-\"");
        if (artist) Require(artist->Value.find('-') == std::string::npos, "Artist holds \"-\"");
        if (artist && song) {
            Require(PlaceOf(updates, TagField::Song) < PlaceOf(updates, TagField::Artist),
                    "Artist set before Song for \"Artist - Song\"");
        }
    }
    if (album) {
        Require(album->Value.find('/') == std::string::npos, "Album holds \"/\"");
        Require(PlaceOf(updates, TagField::Album) + 1 == updates.size(), "Album is not set last");
    }

    // What one pass wrote agrees with the next: each derived value is compared
    // as the writer stores it, so the values are a fixed point after one pass.
    const CurrentTag first = Applied(current, updates, stored);
    Require(NameRuleChanges(baseName, folderPath, albumFromFolder, first, stored).empty(),
            "a second pass changes the tag again");
    return 0;
}
