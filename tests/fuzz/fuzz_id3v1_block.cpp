// The ID3v1 block parser on any 128 bytes, and the render -> parse round trip.
//
// Input: the first 128 bytes are a block (shorter inputs are padded with NUL).
// Whatever follows is a set of fields to render: song, artist, album and
// comment separated by NUL, then year, track number and genre as two bytes
// each.

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>

#include "base/text.h"
#include "fuzz_support.h"
#include "id3v1/id3v1_block.h"

namespace {

using namespace korvalin;
using fuzz::Require;

// What a field's text looks like after parsing: valid UTF-8, no NUL, at most
// `width` characters.
void RequireParsedText(const std::string& text, std::size_t width, const char* field) {
    Require(IsValidUtf8(text), std::string(field) + ": parsed text is not valid UTF-8");
    Require(text.find('\0') == std::string::npos, std::string(field) + ": parsed text holds a NUL");
    Require(CharCount(text) <= width,
            std::string(field) + ": parsed text is longer than its field");
}

void RequireSameFields(const Id3v1Fields& parsed, const Id3v1Fields& again) {
    Require(again.Song == parsed.Song, "round trip changed Song");
    Require(again.Artist == parsed.Artist, "round trip changed Artist");
    Require(again.Album == parsed.Album, "round trip changed Album");
    Require(again.Comment == parsed.Comment, "round trip changed Comment");
    Require(again.SongNumber == parsed.SongNumber, "round trip changed SongNumber");
    Require(again.Genre == parsed.Genre, "round trip changed Genre");
    // A year of 0 or below is written as four NULs and so comes back as 0.
    Require(again.Year == std::max<std::int16_t>(parsed.Year, 0), "round trip changed Year");
}

// Parse a block, check what came out, render it and parse it again.
void CheckBlock(const Id3v1Block& block) {
    const std::optional<Id3v1Fields> parsed = ParseId3v1Block(block);
    Require(parsed.has_value() == (std::memcmp(block.data(), "TAG", 3) == 0),
            "a block is parsed exactly when it begins with \"TAG\"");
    if (!parsed) return;

    const bool hasTrack = parsed->SongNumber != 0;
    RequireParsedText(parsed->Song, Id3v1TextWidth, "Song");
    RequireParsedText(parsed->Artist, Id3v1TextWidth, "Artist");
    RequireParsedText(parsed->Album, Id3v1TextWidth, "Album");
    RequireParsedText(parsed->Comment, hasTrack ? Id3v1ShortCommentWidth : Id3v1TextWidth,
                      "Comment");
    Require(parsed->Year >= -999 && parsed->Year <= 9999, "Year outside what four bytes hold");
    Require(parsed->SongNumber >= 0 && parsed->SongNumber <= 255, "SongNumber outside a byte");
    Require(parsed->Genre >= 0 && parsed->Genre <= 255, "Genre outside a byte");

    const Id3v1Block rendered = RenderId3v1Block(*parsed);
    const std::optional<Id3v1Fields> again = ParseId3v1Block(rendered);
    Require(again.has_value(), "a rendered block does not parse");
    RequireSameFields(*parsed, *again);
}

std::int16_t TwoBytes(std::string_view bytes, std::size_t at) {
    if (bytes.size() < at + 2) return 0;
    return static_cast<std::int16_t>(static_cast<std::uint16_t>(
        static_cast<unsigned char>(bytes[at]) << 8 | static_cast<unsigned char>(bytes[at + 1])));
}

// Text that a block stores without loss: Latin-1 characters only, no NUL,
// short enough for the field, and no trailing blank when it fills the field
// (a shorter text is followed by a NUL, which keeps its trailing blanks).
bool StoresWhole(const std::string& text, std::size_t width) {
    if (!IsValidUtf8(text) || text.find('\0') != std::string::npos) return false;
    const std::size_t length = CharCount(text);
    if (length > width || (length == width && text.back() == ' ')) return false;
    return FromLatin1(ToLatin1(text)) == text;
}

void CheckRender(const Id3v1Fields& fields) {
    const Id3v1Block block = RenderId3v1Block(fields);
    const std::optional<Id3v1Fields> parsed = ParseId3v1Block(block);
    Require(parsed.has_value(), "a rendered block does not begin with \"TAG\"");

    const bool yearFits = fields.Year >= 1 && fields.Year <= 9999;
    Require(parsed->Year == (yearFits ? fields.Year : 0), "Year did not survive render and parse");
    const bool trackFits = fields.SongNumber >= 1 && fields.SongNumber <= 255;
    Require(parsed->SongNumber == (trackFits ? fields.SongNumber : 0),
            "SongNumber did not survive render and parse");
    const bool genreFits = fields.Genre >= 0 && fields.Genre <= 255;
    Require(parsed->Genre == (genreFits ? fields.Genre : Id3v1NoGenre),
            "Genre did not survive render and parse");

    const auto requireWhole = [](const std::string& written, const std::string& read,
                                 std::size_t width, const char* field) {
        if (StoresWhole(written, width)) {
            Require(read == written, std::string(field) + ": storable text came back changed");
        }
    };
    requireWhole(fields.Song, parsed->Song, Id3v1TextWidth, "Song");
    requireWhole(fields.Artist, parsed->Artist, Id3v1TextWidth, "Artist");
    requireWhole(fields.Album, parsed->Album, Id3v1TextWidth, "Album");
    requireWhole(fields.Comment, parsed->Comment,
                 trackFits ? Id3v1ShortCommentWidth : Id3v1TextWidth, "Comment");

    // Whatever was rendered is a block like any other.
    CheckBlock(block);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::MaxInputSize) return -1;
    Id3v1Block block{};
    std::memcpy(block.data(), data, std::min(size, block.size()));
    CheckBlock(block);

    if (size <= block.size()) return 0;
    const auto parts = fuzz::SplitInput(data + block.size(), size - block.size(), 5);
    Id3v1Fields fields;
    fields.Song = std::string(parts[0]);
    fields.Artist = std::string(parts[1]);
    fields.Album = std::string(parts[2]);
    fields.Comment = std::string(parts[3]);
    fields.Year = TwoBytes(parts[4], 0);
    fields.SongNumber = TwoBytes(parts[4], 2);
    fields.Genre = TwoBytes(parts[4], 4);
    CheckRender(fields);
    return 0;
}
