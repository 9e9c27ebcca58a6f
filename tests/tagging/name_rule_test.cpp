/*
 * Runs the naming rule over a table of base names, folders and current tags, and compares the
 * updates it returns with the expected ones, order included. Each result is then applied to the
 * tag as the writer would store it, and the rule runs again on that tag. The second pass must
 * return nothing, or a file already tagged would be changed again on the next run. A smaller table
 * checks which fields are compared for a given name and album option.
 */
#include "tagging/name_rule.h"

#include <gtest/gtest.h>

#include <ostream>
#include <string>

#include "base/path_functions.h"
#include "id3v1/id3v1_tag.h"

namespace korvalin {

// Failure messages name the field and the value.
void PrintTo(const FieldUpdate& update, std::ostream* out) {
    // The number of the enumerator is the index here, so the order of these names has to follow
    // the order of TagField, and a new field needs a name in its place.
    const char* names[] = {"Artist", "Song", "Album"};
    *out << names[static_cast<int>(update.Field)] << " = \"" << update.Value << "\"";
}

namespace {

using Updates = std::vector<FieldUpdate>;
constexpr TagField Artist = TagField::Artist;
constexpr TagField Song = TagField::Song;
constexpr TagField Album = TagField::Album;

// The tag after `updates`, each value as the writer stores it.
CurrentTag Applied(CurrentTag tag, const Updates& updates, const StoredTextRule& stored) {
    // The tag is a copy, so the caller's row stays as it was. Updates are applied in order, and
    // fields without an update keep their value, including std::nullopt for one that could not be
    // read.
    for (const FieldUpdate& update : updates) {
        // An empty rule can't be called and means that the value is kept whole. With the ID3v1
        // rule a title of 50 characters ends up here as its first 30, which is what the next pass
        // then finds in the tag.
        const std::string value = stored ? stored(update.Value) : update.Value;
        switch (update.Field) {
            case TagField::Artist:
                tag.Artist = value;
                break;
            case TagField::Song:
                tag.Song = value;
                break;
            case TagField::Album:
                tag.Album = value;
                break;
        }
    }
    return tag;
}

// A row passes only if the rule returns exactly the listed updates. An empty list therefore checks
// that a field which already agrees is left alone, just as a filled one checks that a difference
// is found.
TEST(NameRule, ChangesWhatTheNameAndFolderSayAndNothingElse) {
    struct Case {
        std::string what, baseName, folder;
        bool albumFromFolder;
        // The values stand in the order Artist, Song, Album. An empty string is a field that was
        // read and holds nothing, while std::nullopt is one that could not be read and so agrees
        // with no value.
        CurrentTag current;
        StoredTextRule stored;  // empty: values are kept whole
        // Compared as a sequence: a name with a separator gives the Song before the Artist, but
        // one without gives the Artist UNKNOWN before the Song.
        Updates expected;
    };
    // This is the writer's own function, so the ID3v1 rows follow what the writer stores and not a
    // copy of its rules kept here.
    const StoredTextRule id3v1 = Id3v1Tag::StoredText;
    // 50 characters long; the rows that need the stored form cut it with substr(0, 30) to "A song
    // title that is longer th".
    const std::string longTitle = "A song title that is longer than thirty characters";
    const std::string cyrillicSong = "\xD0\x9F\xD1\x80\xD0\xB8 W\xC3\xBCrze";  // "При Würze"
    // A "-" splits the name only if something follows it, even a blank: " - " gives an empty
    // Artist and an empty Song, whereas "-" and "Nordlys-" are Songs as they stand. In "Nordlys -
    // Harbour - Live" the first part is the Artist and the others are trimmed and joined to
    // "HarbourLive". Some literals are split in two, as in "\xC3\x9C" "ber", because a hex escape
    // takes in all hex digits that follow it and would swallow the "be".
    const Case cases[] = {
        // "Artist - Song": the Song is set before the Artist.
        {"artist and song",
         "Nordlys - Harbour",
         "/m/x",
         false,
         {"", "", ""},
         {},
         {{Song, "Harbour"}, {Artist, "Nordlys"}}},
        {"only what differs",
         "Nordlys - Harbour",
         "/m/x",
         false,
         {"Nordlys", "Old", ""},
         {},
         {{Song, "Harbour"}}},
        {"case and surrounding blanks are no difference",
         "NORDLYS - Harbour",
         "/m/x",
         false,
         {"nordlys", " harbour ", ""},
         {},
         {}},
        {"several separators: they are dropped, the rest joined",
         "Nordlys - Harbour - Live",
         "/m/x",
         false,
         {"", "", ""},
         {},
         {{Song, "HarbourLive"}, {Artist, "Nordlys"}}},
        {"a double separator",
         "Nordlys--Harbour",
         "/m/x",
         false,
         {"", "", ""},
         {},
         {{Song, "Harbour"}, {Artist, "Nordlys"}}},
        {"nothing before the separator empties the Artist",
         "-Harbour",
         "/m/x",
         false,
         {"Someone", "Harbour", ""},
         {},
         {{Artist, ""}}},
        {"blanks around separators only",
         " - ",
         "/m/x",
         false,
         {"A", "B", ""},
         {},
         {{Song, ""}, {Artist, ""}}},
        {"a dot in the name",
         "Dr. Nox - Slow Tide",
         "/m/x",
         false,
         {"", "", ""},
         {},
         {{Song, "Slow Tide"}, {Artist, "Dr. Nox"}}},
        {"only blanks are trimmed, tabs stay",
         "A\t-\tB",
         "/m/x",
         false,
         {"", "", ""},
         {},
         {{Song, "\tB"}, {Artist, "A\t"}}},
        {"an Artist named Other is a name when the file name has one",
         "Other - Song",
         "/m/x",
         false,
         {"", "Song", ""},
         {},
         {{Artist, "Other"}}},
        // A name without "-" is the Song; the Artist becomes UNKNOWN only
        // where the tag names none.
        {"no separator, no Artist",
         "Harbour",
         "/m/x",
         false,
         {"", "", ""},
         {},
         {{Artist, "UNKNOWN"}, {Song, "Harbour"}}},
        {"no separator, Artist other",
         "Harbour",
         "/m/x",
         false,
         {" oThEr ", "Harbour", ""},
         {},
         {{Artist, "UNKNOWN"}}},
        {"no separator, Artist kept",
         "Harbour",
         "/m/x",
         false,
         {"Nordlys", "", ""},
         {},
         {{Song, "Harbour"}}},
        {"no separator, blank Artist",
         "Harbour",
         "/m/x",
         false,
         {"   ", "Harbour", ""},
         {},
         {{Artist, "UNKNOWN"}}},
        {"no separator, the Song is trimmed",
         "  Harbour  ",
         "/m/x",
         false,
         {"N", "", ""},
         {},
         {{Song, "Harbour"}}},
        {"a trailing separator is part of the Song",
         "Nordlys-",
         "/m/x",
         false,
         {"", "", ""},
         {},
         {{Artist, "UNKNOWN"}, {Song, "Nordlys-"}}},
        {"a separator alone", "-", "/m/x", false, {"N", "", ""}, {}, {{Song, "-"}}},
        {"a blank name is an empty Song", "   ", "/m/x", false, {"N", "", ""}, {}, {}},
        {"an empty name says nothing of Artist or Song",
         "",
         "/m/x",
         false,
         {"Kept", "Kept too", ""},
         {},
         {}},
        // Album is the folder's whole name.
        {"album from the folder",
         "A - B",
         "/music/Nordlys",
         true,
         {"A", "B", "Old"},
         {},
         {{Album, "Nordlys"}}},
        {"album left alone without the option",
         "A - B",
         "/music/Nordlys",
         false,
         {"A", "B", "Old"},
         {},
         {}},
        {"dots in the folder name",
         "A - B",
         "/music/Best.Of",
         true,
         {"A", "B", ""},
         {},
         {{Album, "Best.Of"}}},
        {"a hidden folder",
         "A - B",
         "/music/.hidden",
         true,
         {"A", "B", ""},
         {},
         {{Album, ".hidden"}}},
        {"blanks in the folder name stay",
         "A - B",
         "/music/ spaced ",
         true,
         {"A", "B", ""},
         {},
         {{Album, " spaced "}}},
        {"the root folder", "A - B", "/", true, {"A", "B", "Old"}, {}, {{Album, ""}}},
        {"the Album only, for an empty name",
         "",
         "/music/x",
         true,
         {"", "", ""},
         {},
         {{Album, "x"}}},
        // A field that could not be read is set.
        {"Artist unreadable",
         "Nordlys - Harbour",
         "/m/x",
         false,
         {std::nullopt, "Harbour", ""},
         {},
         {{Artist, "Nordlys"}}},
        {"Artist unreadable, no separator",
         "Harbour",
         "/m/x",
         false,
         {std::nullopt, "Harbour", ""},
         {},
         {{Artist, "UNKNOWN"}}},
        {"Song unreadable",
         "Harbour",
         "/m/x",
         false,
         {"N", std::nullopt, ""},
         {},
         {{Song, "Harbour"}}},
        {"Album unreadable", "A - B", "/m/x", true, {"A", "B", std::nullopt}, {}, {{Album, "x"}}},
        {"unreadable fields the rule does not compare",
         "",
         "/m/x",
         false,
         {std::nullopt, std::nullopt, std::nullopt},
         {},
         {}},
        // Accents and other scripts compare without regard to case.
        {"accents",
         "\xC3\x9C"
         "ber - Caf\xC3\xA9",
         "/m/x",
         false,
         {"\xC3\xBC"
          "ber",
          "CAF\xC3\x89", ""},
         {},
         {}},
        {"Cyrillic",
         "\xD0\x90\xD0\x91 - \xD0\x92",
         "/m/x",
         false,
         {"\xD0\xB0\xD0\xB1", "\xD0\xB2", ""},
         {},
         {}},
        // Bytes that are not UTF-8 are kept and agree only with themselves.
        {"invalid UTF-8, whole",
         "Caf\xE9 - Cr\xE8me",
         "/m/Caf\xE9",
         true,
         {"Caf\xC3\xA9", "Cr\xC3\xA8me", "Caf\xE9"},
         {},
         {{Song, "Cr\xE8me"}, {Artist, "Caf\xE9"}}},
        // Compared as the writer stores them: ID3v1 holds 30 characters of
        // ISO-8859-1, anything else as "?", and takes a stray byte as Latin-1.
        {"invalid UTF-8, ID3v1",
         "Caf\xE9 - Cr\xE8me",
         "/m/Caf\xE9",
         true,
         {"Caf\xC3\xA9", "Cr\xC3\xA8me", "Caf\xC3\xA9"},
         id3v1,
         {}},
        {"ID3v1 holds 30 characters",
         "Artist - " + longTitle,
         "/m/x",
         false,
         {"Artist", longTitle.substr(0, 30), ""},
         id3v1,
         {}},
        {"ID3v1 counts them after trimming",
         "  Leading blanks before a title longer than thirty",
         "/m/x",
         false,
         {"A", "Leading blanks before a title ", ""},
         id3v1,
         {}},
        {"ID3v1 stores other characters as ?",
         "Artist - " + cyrillicSong,
         "/m/x",
         false,
         {"Artist", "??? W\xC3\xBCrze", ""},
         id3v1,
         {}},
        {"ID3v1, a real difference",
         "Artist - Other",
         "/m/x",
         false,
         {"Artist", "??? W\xC3\xBCrze", ""},
         id3v1,
         {{Song, "Other"}}},
        {"ID3v1, the value set is whole",
         "Artist - " + longTitle,
         "/m/x",
         false,
         {"Artist", "", ""},
         id3v1,
         {{Song, longTitle}}},
        {"ID3v1, a long folder name",
         "A - B",
         "/m/An album whose name is longer than thirty",
         true,
         {"A", "B", "An album whose name is longer "},
         id3v1,
         {}},
        {"whole: a cut value differs",
         "Artist - " + longTitle,
         "/m/x",
         false,
         {"Artist", longTitle.substr(0, 30), ""},
         {},
         {{Song, longTitle}}},
        {"whole: the whole value agrees",
         "Artist - " + longTitle,
         "/m/x",
         false,
         {"Artist", longTitle, ""},
         {},
         {}},
    };
    for (const Case& c : cases) {
        // The folders are written with "/" here; the program's own are native.
        const std::string folder = WithOwnSeparators(c.folder);
        // The rows share the same expectations, so the trace is what tells which row failed.
        SCOPED_TRACE(c.what + ": base name \"" + c.baseName + "\", folder \"" + folder + "\"");
        const Updates updates =
            NameRuleChanges(c.baseName, folder, c.albumFromFolder, c.current, c.stored);
        // A mismatch doesn't end the loop, so one run shows all rows that fail.
        EXPECT_EQ(updates, c.expected) << "the rule changes other fields or values";
        // For the long title in an empty ID3v1 tag, the first pass sets the Song to all 50
        // characters and Applied keeps 30 of them. The second pass must cut the title from the
        // name in the same way before comparing; if it compared the whole title, it would set the
        // Song again on each run.
        EXPECT_EQ(NameRuleChanges(c.baseName, folder, c.albumFromFolder,
                                  Applied(c.current, updates, c.stored), c.stored),
                  Updates{})
            << "what the rule wrote does not agree with its next pass";
    }
}

TEST(NameRule, ComparesArtistAndSongForEveryNameButTheEmptyOneAndAlbumWithTheOption) {
    struct Case {
        std::string baseName;
        bool albumFromFolder, artistAndSong, album;
    };
    // Artist and Song depend on the name alone and Album on the option alone: an empty name with
    // the option gives false and true, "-" without it gives true and false. A single blank is not
    // an empty name, so it still has its Artist and Song compared.
    const Case cases[] = {
        {"", false, false, false}, {"", true, false, true},       {"-", false, true, false},
        {" ", true, true, true},   {"A - B", false, true, false},
    };
    for (const Case& c : cases) {
        // The answer comes from the name and the option without a tag, so it can be had before
        // anything is read from the file.
        const ComparedFields compared = FieldsTheNameRuleCompares(c.baseName, c.albumFromFolder);
        EXPECT_EQ(compared.ArtistAndSong, c.artistAndSong)
            << "Artist and Song compared wrongly for \"" << c.baseName << "\"";
        EXPECT_EQ(compared.Album, c.album)
            << "Album compared wrongly for \"" << c.baseName << "\", option " << c.albumFromFolder;
    }
}

}  // namespace
}  // namespace korvalin
