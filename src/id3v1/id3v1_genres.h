#pragma once

#include <array>
#include <cstddef>
#include <optional>
#include <string_view>

namespace korvalin {

// The ID3v1 genre names by code, with the common extension up to code 125.
// Spelled exactly as this program has always shown them ("Psychadelic",
// "A capella"), which other taggers may spell differently.
// clang-format off
inline constexpr std::array<std::string_view, 126> Id3v1GenreNames{
    /*   0 */ "Blues", "Classic Rock", "Country", "Dance", "Disco",
    /*   5 */ "Funk", "Grunge", "Hip-Hop", "Jazz", "Metal",
    /*  10 */ "New Age", "Oldies", "Other", "Pop", "R&B",
    /*  15 */ "Rap", "Reggae", "Rock", "Techno", "Industrial",
    /*  20 */ "Alternative", "Ska", "Death Metal", "Pranks", "Soundtrack",
    /*  25 */ "Euro-Techno", "Ambient", "Trip-Hop", "Vocal", "Jazz+Funk",
    /*  30 */ "Fusion", "Trance", "Classical", "Instrumental", "Acid",
    /*  35 */ "House", "Game", "Sound Clip", "Gospel", "Noise",
    /*  40 */ "AlternRock", "Bass", "Soul", "Punk", "Space",
    /*  45 */ "Meditative", "Instrumental Pop", "Instrumental Rock", "Ethnic", "Gothic",
    /*  50 */ "Darkwave", "Techno-Industrial", "Electronic", "Pop-Folk", "Eurodance",
    /*  55 */ "Dream", "Southern Rock", "Comedy", "Cult", "Gangsta",
    /*  60 */ "Top 40", "Christian Rap", "Pop/Funk", "Jungle", "Native American",
    /*  65 */ "Cabaret", "New Wave", "Psychadelic", "Rave", "Showtunes",
    /*  70 */ "Trailer", "Lo-Fi", "Tribal", "Acid Punk", "Acid Jazz",
    /*  75 */ "Polka", "Retro", "Musical", "Rock & Roll", "Hard Rock",
    /*  80 */ "Folk", "Folk-Rock", "National Folk", "Swing", "Fast Fusion",
    /*  85 */ "Bebob", "Latin", "Revival", "Celtic", "Bluegrass",
    /*  90 */ "Avantgarde", "Gothic Rock", "Progressive Rock", "Psychedelic Rock", "Symphonic Rock",
    /*  95 */ "Slow Rock", "Big Band", "Chorus", "Easy Listening", "Acoustic",
    /* 100 */ "Humour", "Speech", "Chanson", "Opera", "Chamber Music",
    /* 105 */ "Sonata", "Symphony", "Booty Bass", "Primus", "Porn Groove",
    /* 110 */ "Satire", "Slow Jam", "Club", "Tango", "Samba",
    /* 115 */ "Folklore", "Ballad", "Power Ballad", "Rhythmic Soul", "Freestyle",
    /* 120 */ "Duet", "Punk Rock", "Drum Solo", "A capella", "Euro-House",
    /* 125 */ "Dance Hall",
};
// clang-format on

// Name of a genre code; empty for a code without a name (negative, 126 and up,
// 255 for "no genre").
constexpr std::string_view Id3v1GenreName(int code) {
    if (code < 0 || code >= static_cast<int>(Id3v1GenreNames.size())) return {};
    return Id3v1GenreNames[static_cast<std::size_t>(code)];
}

// Code of a genre name, compared exactly; nothing when the name is not listed.
// No front calls it yet.
constexpr std::optional<int> Id3v1GenreCode(std::string_view name) {
    for (std::size_t code = 0; code < Id3v1GenreNames.size(); ++code) {
        if (Id3v1GenreNames[code] == name) return static_cast<int>(code);
    }
    return std::nullopt;
}

}  // namespace korvalin
