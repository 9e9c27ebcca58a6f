#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace korvalin {

// The tag fields the rule derives from a file's name and folder.
enum class TagField { Artist, Song, Album };

// One field to set, and what to set it to.
struct FieldUpdate {
    TagField Field;
    std::string Value;

    bool operator==(const FieldUpdate&) const = default;
};

// A tag's values as they are now. A field that could not be read holds
// nothing and differs from any value: the rule sets it, so that a writer that
// failed to read a field still gets what the name says.
struct CurrentTag {
    std::optional<std::string> Artist;
    std::optional<std::string> Song;
    std::optional<std::string> Album;
};

// What a value reads back as once the writer has stored it (Id3v1Tag::StoredText
// for ID3v1); an empty one keeps values whole. It must not throw.
using StoredTextRule = std::function<std::string(const std::string&)>;

// The fields whose current values the rule looks at: Artist and Song for every
// base name but the empty one, which says nothing of either; Album only when it
// comes from the folder. The others need not be read, and are never changed.
struct ComparedFields {
    bool ArtistAndSong = false;
    bool Album = false;
};
ComparedFields FieldsTheNameRuleCompares(std::string_view baseName, bool albumFromFolder);

// What the file-name rule changes in a tag, in the order the changes are made
// (the order a dry run reports them). `baseName` is the file's name without its
// extension, `folderPath` the folder that holds it.
//
// "Artist - Song": the base name is split at every "-"; the first field,
// trimmed, is the Artist, the others, each trimmed and joined without the
// separators, the Song ("A - B - C" gives the Song "BC"). A name without "-"
// (or with one only at its end) is the Song, trimmed, and gives the Artist
// "UNKNOWN" where the tag's Artist is blank or "other" in any case. With
// albumFromFolder, the Album is the folder's whole name, dots included. A
// field changes only when its current value differs from the derived one as
// the writer would store it (`storedText`), ignoring case and surrounding
// blanks, so that what one pass wrote agrees with the next.
//
// Total: it never throws, whatever the text (bytes that are not UTF-8 included).
std::vector<FieldUpdate> NameRuleChanges(std::string_view baseName, std::string_view folderPath,
                                         bool albumFromFolder, const CurrentTag& current,
                                         const StoredTextRule& storedText = {});

}  // namespace korvalin
