#pragma once

#include <optional>
#include <string>

namespace korvalin::test {

struct TagValues {
    std::string Artist;
    std::string Song;
    std::string Album;

    bool operator==(const TagValues&) const = default;
};

// The three values for a failure message; a long value is cut.
std::string Describe(const TagValues& values);

// What a generated MP3 file holds.
struct Mp3Fixture {
    int Frames = 3;
    std::optional<TagValues> Id3v1{};  // written through TagLib
    std::optional<TagValues> Id3v2{};  // written through TagLib
    int Id3v2Version = 3;              // 3 or 4
    bool Id3v2Padding = true;          // false: the tag ends at its last frame, so any
                                       // longer value must make it grow
};

// Writes a valid MPEG-1 Layer III file (128 kbit/s, 44.1 kHz, silent-looking
// frames with a pattern that differs per frame), then the tags asked for.
void WriteMp3(const std::string& path, const Mp3Fixture& fixture = {});

// The MPEG frames of a file written by WriteMp3: the bytes between a leading
// ID3v2 tag and a trailing ID3v1 tag, for comparing audio before and after.
std::string AudioBytes(const std::string& path);

// Tags as TagLib reads them (empty values when the file has no such tag).
TagValues ReadId3v1WithTagLib(const std::string& path);
TagValues ReadId3v2WithTagLib(const std::string& path);

// Another tagger's edit: gives the file's ID3v`version` tag (1 or 2) the
// comment `comment` through TagLib, keeping its other values and its ID3v2
// version, and touching no other tag. Throws when TagLib cannot save it.
void SetCommentWithTagLib(const std::string& path, int version, const std::string& comment);
// The comment of that tag, as TagLib reads it ("" when there is none).
std::string CommentWithTagLib(const std::string& path, int version);

}  // namespace korvalin::test
