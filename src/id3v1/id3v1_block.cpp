/*
 * Converts between a 128-byte ID3v1.1 block and its fields without touching a file. Parsing checks
 * the marker first, then slices the block at fixed offsets and passes each slice to a text or year
 * parser. Rendering starts from a zeroed block and writes only the bytes that carry data, so the
 * padding is whatever was never written. Both directions share the offsets below and the same test
 * for a track number, and must change together.
 */
#include "id3v1/id3v1_block.h"

#include <algorithm>
#include <cstring>

#include "base/text.h"

namespace korvalin {

namespace {

// The fields lie back to back: 3 + 30 = 33, 33 + 30 = 63, and so on. The track marker and track
// bytes (125 and 126) are the last two of the 30-byte comment area that starts at 97.
constexpr std::size_t SongOffset = 3;
constexpr std::size_t ArtistOffset = 33;
constexpr std::size_t AlbumOffset = 63;
constexpr std::size_t YearOffset = 93;
constexpr std::size_t YearWidth = 4;
constexpr std::size_t CommentOffset = 97;
constexpr std::size_t TrackMarkerOffset = 125;
constexpr std::size_t TrackOffset = 126;
constexpr std::size_t GenreOffset = 127;

std::string_view FieldBytes(const Id3v1Block& block, std::size_t offset, std::size_t width) {
    return std::string_view(block.data() + offset, width);
}

std::string ParseText(std::string_view bytes) {
    // Blanks go before the NUL cut, so "AB " followed by a NUL keeps its blank: the last byte that
    // is not a blank is the NUL itself.
    const std::size_t lastKept = bytes.find_last_not_of(' ');
    bytes = lastKept == std::string_view::npos ? std::string_view() : bytes.substr(0, lastKept + 1);
    bytes = bytes.substr(0, bytes.find('\0'));
    return FromLatin1(bytes);
}

void RenderText(Id3v1Block& block, std::size_t offset, std::size_t width, std::string_view text) {
    // One byte per character, so `width` characters fill at most `width` bytes.
    const std::string bytes = ToLatin1(LeftChars(text, width));
    // Writes no padding or terminator: the caller must pass a block whose field is still zero, and
    // a text of full width ends without a NUL.
    std::memcpy(block.data() + offset, bytes.data(), std::min(bytes.size(), width));
}

bool IsDigit(char c) { return c >= '0' && c <= '9'; }

}  // namespace

std::string Id3v1StoredText(std::string_view text) {
    Id3v1Block block{};
    RenderText(block, 0, Id3v1TextWidth, text);
    return ParseText(FieldBytes(block, 0, Id3v1TextWidth));
}

bool HasId3v1Marker(const Id3v1Block& block) { return FieldBytes(block, 0, 3) == "TAG"; }

std::optional<Id3v1Fields> ParseId3v1Block(const Id3v1Block& block) {
    if (!HasId3v1Marker(block)) return std::nullopt;
    Id3v1Fields fields;
    fields.Song = ParseText(FieldBytes(block, SongOffset, Id3v1TextWidth));
    fields.Artist = ParseText(FieldBytes(block, ArtistOffset, Id3v1TextWidth));
    fields.Album = ParseText(FieldBytes(block, AlbumOffset, Id3v1TextWidth));
    fields.Year = ParseId3v1Year(FieldBytes(block, YearOffset, YearWidth));
    // Through unsigned char, since a signed char would turn track 200 into -56.
    const auto track = static_cast<unsigned char>(block[TrackOffset]);
    if (block[TrackMarkerOffset] == '\0' && track != 0) {
        fields.SongNumber = track;
        fields.Comment = ParseText(FieldBytes(block, CommentOffset, Id3v1ShortCommentWidth));
    } else {
        fields.Comment = ParseText(FieldBytes(block, CommentOffset, Id3v1TextWidth));
    }
    fields.Genre = static_cast<unsigned char>(block[GenreOffset]);
    return fields;
}

std::int16_t ParseId3v1Year(std::string_view field) {
    // At most four characters are looked at, which keeps the result within 16 bits.
    std::string_view text = field.substr(0, YearWidth);
    text = text.substr(0, text.find('\0'));
    const std::size_t first = text.find_first_not_of(' ');
    if (first == std::string_view::npos) return 0;
    text = text.substr(first, text.find_last_not_of(' ') - first + 1);

    bool negative = false;
    if (text.front() == '+' || text.front() == '-') {
        negative = text.front() == '-';
        text.remove_prefix(1);
    }
    const std::size_t point = text.find('.');
    const std::string_view whole = text.substr(0, point);
    const std::string_view fraction =
        point == std::string_view::npos ? std::string_view() : text.substr(point + 1);
    const bool allDigits = std::all_of(whole.begin(), whole.end(), IsDigit) &&
                           std::all_of(fraction.begin(), fraction.end(), IsDigit);
    // The digit test also passes for empty parts, so a lone "+" or "." is caught by the size
    // check. A second point lands in the fraction and fails as a non-digit.
    if (!allDigits || whole.size() + fraction.size() == 0) return 0;

    int value = 0;
    for (const char c : whole) value = value * 10 + (c - '0');
    if (!fraction.empty()) {
        // "2.51" gives 3, while the exact halves "2.5" and "3.5" give 2 and 4. The sign is applied
        // afterwards, so "-1.5" gives -2.
        const bool aboveHalf =
            fraction[0] > '5' ||
            (fraction[0] == '5' && fraction.find_first_not_of('0', 1) != std::string_view::npos);
        const bool exactlyHalf = fraction[0] == '5' && !aboveHalf;
        if (aboveHalf || (exactlyHalf && value % 2 != 0)) ++value;
    }
    return static_cast<std::int16_t>(negative ? -value : value);
}

Id3v1Block RenderId3v1Block(const Id3v1Fields& fields) {
    Id3v1Block block{};
    std::memcpy(block.data(), "TAG", 3);
    RenderText(block, SongOffset, Id3v1TextWidth, fields.Song);
    RenderText(block, ArtistOffset, Id3v1TextWidth, fields.Artist);
    RenderText(block, AlbumOffset, Id3v1TextWidth, fields.Album);
    if (fields.Year > 0 && fields.Year <= 9999) {
        int year = fields.Year;
        // Fills from the last digit backwards, so 85 becomes "0085".
        for (std::size_t i = YearWidth; i-- > 0; year /= 10) {
            block[YearOffset + i] = static_cast<char>('0' + year % 10);
        }
    }
    if (fields.SongNumber > 0 && fields.SongNumber <= 255) {
        RenderText(block, CommentOffset, Id3v1ShortCommentWidth, fields.Comment);
        block[TrackMarkerOffset] = '\0';
        block[TrackOffset] = static_cast<char>(static_cast<unsigned char>(fields.SongNumber));
    } else {
        RenderText(block, CommentOffset, Id3v1TextWidth, fields.Comment);
    }
    // Without this check a genre of 300 would be stored as 300 - 256 = 44.
    const bool namesGenreByte = fields.Genre >= 0 && fields.Genre <= 255;
    block[GenreOffset] =
        static_cast<char>(static_cast<unsigned char>(namesGenreByte ? fields.Genre : Id3v1NoGenre));
    return block;
}

}  // namespace korvalin
