#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

// The ID3v1.1 tag block as bytes: parsing 128 bytes into fields and rendering
// fields into 128 bytes, apart from any file.
namespace korvalin {

inline constexpr std::size_t Id3v1BlockSize = 128;
using Id3v1Block = std::array<char, Id3v1BlockSize>;

// Width in bytes (and so in characters, one byte each) of the title, artist,
// album and full comment fields.
inline constexpr std::size_t Id3v1TextWidth = 30;
// Width of the comment when the block also carries a track number.
inline constexpr std::size_t Id3v1ShortCommentWidth = 28;
// The genre code that means "no genre".
inline constexpr std::int16_t Id3v1NoGenre = 255;

// What a tag holds. Text is UTF-8 in memory and ISO-8859-1 in the block.
struct Id3v1Fields {
    std::string Song{};
    std::string Artist{};
    std::string Album{};
    std::int16_t Year = 0;  // 0: no year
    std::string Comment{};
    std::int16_t SongNumber = 0;  // 0: no track number (an ID3v1.0 block)
    std::int16_t Genre = Id3v1NoGenre;
};

// The block begins with the marker "TAG" (upper case only).
bool HasId3v1Marker(const Id3v1Block& block);

// The fields of a block; nothing when it lacks the marker. Each text field
// loses its trailing blanks and is then cut before its first NUL, so blanks
// in front of a NUL stay. The comment area holds a track number only when its
// second-to-last byte is NUL and its last byte is not.
std::optional<Id3v1Fields> ParseId3v1Block(const Id3v1Block& block);

// The year field's four bytes as a number. The text before the first NUL
// counts (so "03" padded with NULs reads as 3, as some writers leave short
// years); surrounded by blanks it may be plain decimal digits with an
// optional sign and an optional decimal point, rounded to the nearest whole
// number with halves going to the even neighbour. Anything else (exponents,
// hexadecimal, grouping, currency or locale separators) reads as 0, and so
// does empty text. Four bytes hold nothing beyond -999..9999, so a year read
// from a file is never above 9999.
std::int16_t ParseId3v1Year(std::string_view field);

// What a text field of `text` reads back as once written into a block: at
// most 30 characters, each outside ISO-8859-1 as "?", no trailing blanks.
std::string Id3v1StoredText(std::string_view text);

// Exactly 128 bytes for the fields. Text is converted to ISO-8859-1 (a
// character outside it becomes "?"), cut to its field's width in characters
// and padded with NUL bytes; blanks are never added. A SongNumber of 1-255
// makes an ID3v1.1 block: 28 bytes of comment, a NUL, the track number.
// Year 1-9999 is written as four digits with leading zeros, any other as four
// NULs. A Genre outside 0-255 does not fit the byte: it is written as 255
// (no genre) rather than cut to a byte that would name an unrelated genre.
Id3v1Block RenderId3v1Block(const Id3v1Fields& fields);

}  // namespace korvalin
