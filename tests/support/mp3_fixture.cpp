#include "support/mp3_fixture.h"

#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>

#include <stdexcept>

#include "support/temp_dir.h"

namespace korvalin::test {

namespace {

constexpr std::size_t FrameSize = 417;  // 144 * 128000 / 44100, no padding

std::string Frame(int index) {
    std::string frame(FrameSize, '\0');
    frame[0] = static_cast<char>(0xFF);
    frame[1] = static_cast<char>(0xFB);  // MPEG-1, Layer III, no CRC
    frame[2] = static_cast<char>(0x90);  // 128 kbit/s, 44.1 kHz, no padding
    frame[3] = static_cast<char>(0xC4);  // mono
    for (std::size_t i = 4; i < FrameSize; ++i) {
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
    if (tag == nullptr) return {};
    return {tag->artist().to8Bit(true), tag->title().to8Bit(true), tag->album().to8Bit(true)};
}

}  // namespace

void WriteMp3(const std::string& path, const Mp3Fixture& fixture) {
    std::string audio;
    audio.reserve(FrameSize * static_cast<std::size_t>(fixture.Frames));
    for (int i = 0; i < fixture.Frames; ++i) audio += Frame(i);
    WriteBytes(path, audio);
    if (!fixture.Id3v1 && !fixture.Id3v2) return;

    TagLib::MPEG::File file(path.c_str(), false);
    if (!file.isValid()) throw std::runtime_error("TagLib does not take the fixture " + path);
    int tags = TagLib::MPEG::File::NoTags;
    if (fixture.Id3v1) {
        SetValues(file.ID3v1Tag(true), *fixture.Id3v1);
        tags |= TagLib::MPEG::File::ID3v1;
    }
    if (fixture.Id3v2) {
        SetValues(file.ID3v2Tag(true), *fixture.Id3v2);
        tags |= TagLib::MPEG::File::ID3v2;
    }
    const auto version =
        fixture.Id3v2Version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
    if (!file.save(tags, TagLib::File::StripNone, version, TagLib::File::DoNotDuplicate)) {
        throw std::runtime_error("TagLib cannot save the fixture " + path);
    }
}

std::string AudioBytes(const std::string& path) {
    std::string bytes = ReadBytes(path);
    if (bytes.size() >= 10 && bytes.compare(0, 3, "ID3") == 0) {
        const auto b = [&](std::size_t i) { return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i])); };
        const std::size_t size = (b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9);
        const std::size_t footer = (b(5) & 0x10) ? 10 : 0;
        bytes.erase(0, std::min(bytes.size(), 10 + size + footer));
    }
    // Skip padding that a writer may leave between the tag and the first frame.
    const std::size_t sync = bytes.find("\xFF\xFB");
    if (sync != std::string::npos) bytes.erase(0, sync);
    if (bytes.size() >= 128 && bytes.compare(bytes.size() - 128, 3, "TAG") == 0) {
        bytes.resize(bytes.size() - 128);
    }
    return bytes;
}

TagValues ReadId3v1WithTagLib(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    return ValuesOf(file.ID3v1Tag(false));
}

TagValues ReadId3v2WithTagLib(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    return ValuesOf(file.ID3v2Tag(false));
}

}  // namespace korvalin::test
