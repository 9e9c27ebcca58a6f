/*
 * Builds small MP3 files for tests and reads them back. WriteMp3 writes made-up audio frames
 * first, lets TagLib add the tags asked for, and cuts the ID3v2 padding last if the fixture wants
 * none. AudioBytes goes the other way and strips the tags from the raw bytes without TagLib, so a
 * test can compare the audio before and after a change. The remaining functions read tag values,
 * or read and set comments, through TagLib.
 */
#include "support/mp3_fixture.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2header.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace korvalin::test {

// Cuts each value after 40 bytes so that a very long one does not flood a failure message.
std::string Describe(const TagValues& values) {
    const auto cut = [](const std::string& value) {
        return value.size() > 40 ? value.substr(0, 40) + "..." : value;
    };
    return "{" + cut(values.Artist) + " | " + cut(values.Song) + " | " + cut(values.Album) + "}";
}

namespace {

// The division gives 417.96, and the integer arithmetic of the format drops the fraction.
constexpr std::size_t FrameSize = 417;  // 144 * 128000 / 44100, no padding

std::string Frame(int index) {
    std::string frame(FrameSize, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);  // MPEG-1, Layer III, no CRC
    frame[2] = static_cast<char>(0x90);  // 128 kbit/s, 44.1 kHz, no padding
    frame[3] = static_cast<char>(0xC4);  // mono
    for (std::size_t i = 4; i < FrameSize; ++i) {
        // The remainder keeps every byte below 0xF0, so no 0xFF and thus no false frame sync
        // occurs in the body. The index shifts the pattern: byte 4 is 28 in frame 0 and 41 in
        // frame 1, which makes a lost or swapped frame visible.
        frame[i] = static_cast<char>((i * 7 + static_cast<std::size_t>(index) * 13) % 0xF0);
    }
    return frame;
}

TagLib::String Utf8(const std::string& text) { return TagLib::String(text, TagLib::String::UTF8); }

void SetValues(TagLib::Tag* tag, const TagValues& values) {
    tag->setArtist(Utf8(values.Artist));
    tag->setTitle(Utf8(values.Song));
    tag->setAlbum(Utf8(values.Album));
}

TagValues ValuesOf(const TagLib::Tag* tag) {
    // A file without the tag gives the same empty values as a tag with empty fields.
    if (tag == nullptr) return {};
    return {tag->artist().to8Bit(true), tag->title().to8Bit(true), tag->album().to8Bit(true)};
}

// TagLib always leaves padding after the frames; this cuts the tag back to its
// last frame, the way writers that never pad leave it.
void CutId3v2Padding(const std::string& path) {
    std::string bytes = ReadBytes(path);
    const auto b = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]));
    };
    // TagLib writes neither an extended header nor a footer.
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0 || b(5) != 0) {
        throw std::runtime_error("no plain ID3v2 tag to cut the padding from in " + path);
    }
    // ID3v2.4 stores frame sizes with 7 bits to a byte, earlier versions with 8. The wrong choice
    // would misplace the next frame once a size reaches 128.
    const bool syncSafeFrameSizes = b(3) == 4;
    // The tag size has 7 bits to a byte in both versions and leaves out the 10-byte header: the
    // bytes 0, 0, 2, 1 mean 257, so the tag ends at 267.
    const std::size_t tagEnd = 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9));
    std::size_t at = 10;
    // A frame name cannot begin with NUL, so a NUL here is the start of the padding.
    while (at + 10 <= tagEnd && bytes[at] != '\0') {
        const std::size_t size =
            syncSafeFrameSizes
                ? (b(at + 4) << 21) | (b(at + 5) << 14) | (b(at + 6) << 7) | b(at + 7)
                : (b(at + 4) << 24) | (b(at + 5) << 16) | (b(at + 6) << 8) | b(at + 7);
        at += 10 + size;
    }
    if (at > tagEnd) throw std::runtime_error("an ID3v2 frame runs past its tag in " + path);
    const std::size_t size = at - 10;
    // Writes the new size back with its lowest 7 bits in byte 9. With the old size, readers would
    // skip past the cut into the audio.
    for (int i = 0; i < 4; ++i) bytes[9 - i] = static_cast<char>((size >> (7 * i)) & 0x7F);
    bytes.erase(at, tagEnd - at);
    WriteBytes(path, bytes);
}

}  // namespace

void WriteMp3(const std::string& path, const Mp3Fixture& fixture) {
    std::string audio;
    audio.reserve(FrameSize * static_cast<std::size_t>(fixture.Frames));
    for (int i = 0; i < fixture.Frames; ++i) audio += Frame(i);
    WriteBytes(path, audio);
    // Without tags the file stays pure audio and TagLib never opens it.
    if (!fixture.Id3v1 && !fixture.Id3v2) return;

    {
        // The false spares TagLib from reading the audio properties.
        TagLib::MPEG::File file(FsPath(path).c_str(), false);
        if (!file.isValid()) throw std::runtime_error("TagLib does not take the fixture " + path);
        int tags = TagLib::MPEG::File::NoTags;
        if (fixture.Id3v1) {
            // The true makes the tag when the file has none, as is the case here.
            SetValues(file.ID3v1Tag(true), *fixture.Id3v1);
            tags |= TagLib::MPEG::File::ID3v1;
        }
        if (fixture.Id3v2) {
            SetValues(file.ID3v2Tag(true), *fixture.Id3v2);
            tags |= TagLib::MPEG::File::ID3v2;
        }
        const auto version = fixture.Id3v2Version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
        // StripNone and DoNotDuplicate confine the save to the tags asked for: nothing is removed,
        // and the values of one tag are not copied into the other.
        if (!file.save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate)) {
            throw std::runtime_error("TagLib cannot save the fixture " + path);
        }
    }  // TagLib lets go of the file before the padding is cut
    if (fixture.Id3v2 && !fixture.Id3v2Padding) CutId3v2Padding(path);
}

std::string AudioBytes(const std::string& path) {
    std::string bytes = ReadBytes(path);
    if (bytes.size() >= 10 && bytes.compare(0, 3, "ID3") == 0) {
        const auto b = [&](std::size_t i) {
            return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]));
        };
        const std::size_t size = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
        // The footer flag means 10 more bytes after the tag, which its size field does not count.
        const std::size_t footer = (b(5) & 0x10) ? 10 : 0;
        // The minimum guards against a size field that reaches beyond the end of the file.
        bytes.erase(0, std::min(bytes.size(), 10 + size + footer));
    }
    // Skip padding that a writer may leave between the tag and the first frame.
    const std::size_t sync = bytes.find("\xFF\xFB");
    if (sync != std::string::npos) bytes.erase(0, sync);
    // An ID3v1 tag is the last 128 bytes of a file and begins with "TAG".
    if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) {
        bytes.resize(bytes.size() - 128);
    }
    return bytes;
}

TagValues ReadId3v1WithTagLib(const std::string& path) {
    TagLib::MPEG::File file(FsPath(path).c_str(), false);
    // The false keeps TagLib from making a missing tag, so ValuesOf gets a null pointer and
    // returns empty values.
    return ValuesOf(file.ID3v1Tag(false));
}

TagValues ReadId3v2WithTagLib(const std::string& path) {
    TagLib::MPEG::File file(FsPath(path).c_str(), false);
    return ValuesOf(file.ID3v2Tag(false));
}

// Version 1 picks the ID3v1 tag and any other number the ID3v2 tag; a missing one is made.
void SetCommentWithTagLib(const std::string& path, int version, const std::string& comment) {
    TagLib::MPEG::File file(FsPath(path).c_str(), false);
    TagLib::Tag* tag = version == 1 ? static_cast<TagLib::Tag*>(file.ID3v1Tag(true))
                                    : static_cast<TagLib::Tag*>(file.ID3v2Tag(true));
    tag->setComment(TagLib::String(comment, TagLib::String::UTF8));
    // An ID3v2.4 tag is saved as 2.4 again; in all other cases 2.3 is written.
    const bool v4 = file.hasID3v2Tag() && file.ID3v2Tag()->header()->majorVersion() == 4;
    if (!file.save(version == 1 ? TagLib::MPEG::File::ID3v1 : TagLib::MPEG::File::ID3v2,
                   TagLib::File::StripNone, v4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3,
                   TagLib::File::DoNotDuplicate)) {
        throw std::runtime_error("TagLib cannot save a comment in " + path);
    }
}

std::string CommentWithTagLib(const std::string& path, int version) {
    TagLib::MPEG::File file(FsPath(path).c_str(), false);
    const TagLib::Tag* tag = version == 1 ? static_cast<const TagLib::Tag*>(file.ID3v1Tag(false))
                                          : static_cast<const TagLib::Tag*>(file.ID3v2Tag(false));
    // A missing tag and an empty comment look the same to the caller.
    return tag == nullptr ? "" : tag->comment().to8Bit(true);
}

}  // namespace korvalin::test
