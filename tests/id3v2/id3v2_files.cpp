/*
 * Makes the tagged files and raw tag bytes the ID3v2 tests start from, and reads back what a save
 * must leave alone. WriteRichMp3 writes a basic fixture and then lets TagLib add further frames
 * and an APE tag; ReadOtherContent collects those extras so that two states of a file can be
 * compared. FrameBytes and TagBytes build tags without TagLib, the output of the first serving as
 * body for the second. TagRegionSize decodes the same header to find where the tag ends.
 */
#include "id3v2/id3v2_files.h"

#include <sys/stat.h>
#include <taglib/apetag.h>
#include <taglib/attachedpictureframe.h>
#include <taglib/commentsframe.h>
#include <taglib/id3v1tag.h>
#include <taglib/id3v2tag.h>
#include <taglib/mpegfile.h>
#include <taglib/privateframe.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <memory>
#include <set>
#include <stdexcept>

#include "support/temp_dir.h"

namespace korvalin::test {

namespace {

// The pattern repeats after 251 bytes and stays within 0 to 250, so FF never occurs in the
// picture.
TagLib::ByteVector Picture() {
    std::string bytes(6000, '\0');
    for (std::size_t i = 0; i < bytes.size(); ++i) bytes[i] = static_cast<char>((i * 31) % 251);
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

}  // namespace

// The fixture must be on disk before TagLib opens it, since everything below is added to the tags
// it already holds.
void WriteRichMp3(const std::string& path, int version, const TagValues& values, int frames) {
    Mp3Fixture fixture;
    fixture.Frames = frames;
    fixture.Id3v1 = values;
    fixture.Id3v2 = values;
    fixture.Id3v2Version = version;
    WriteMp3(path, fixture);
    TagLib::MPEG::File file(path.c_str(), false);
    TagLib::ID3v2::Tag* tag = file.ID3v2Tag(true);

    auto picture = std::make_unique<TagLib::ID3v2::AttachedPictureFrame>();
    picture->setMimeType("image/jpeg");
    picture->setType(TagLib::ID3v2::AttachedPictureFrame::FrontCover);
    picture->setPicture(Picture());
    // The tag takes ownership of a frame added to it and deletes it later, hence release() here
    // and for the frames below.
    tag->addFrame(picture.release());

    auto comment = std::make_unique<TagLib::ID3v2::CommentsFrame>(TagLib::String::Latin1);
    comment->setLanguage("eng");
    comment->setText("Recorded at the harbour");
    tag->addFrame(comment.release());

    tag->setTrack(7);
    tag->setYear(1999);

    auto privateFrame = std::make_unique<TagLib::ID3v2::PrivateFrame>();
    privateFrame->setOwner("korvalin.test");
    // The explicit length keeps the data whole, as it begins with a NUL.
    privateFrame->setData(TagLib::ByteVector("\x00\x01\xFF\x00\xFE", 5));
    tag->addFrame(privateFrame.release());

    file.APETag(true)->setComment("APE comment");
    // Any version other than 4 is saved as 2.3.
    const auto id3v2Version = version == 4 ? TagLib::ID3v2::v4 : TagLib::ID3v2::v3;
    // DoNotDuplicate stops TagLib from copying values between the ID3v2 and ID3v1 tags, so the
    // track and year set above stay out of the ID3v1 tag.
    if (!file.save(TagLib::MPEG::File::AllTags, TagLib::File::StripNone, id3v2Version,
                   TagLib::File::DoNotDuplicate)) {
        throw std::runtime_error("TagLib cannot save " + path);
    }
}

// Frames must match in order as well as in content. Of the ID3v1 tag only these three fields are
// compared.
bool operator==(const OtherContent& a, const OtherContent& b) {
    return a.Frames == b.Frames && a.ApeComment == b.ApeComment &&
           a.Id3v1.Artist == b.Id3v1.Artist && a.Id3v1.Song == b.Id3v1.Song &&
           a.Id3v1.Album == b.Id3v1.Album;
}

OtherContent ReadOtherContent(const std::string& path) {
    static const std::set<std::string> ours = {"TPE1", "TIT2", "TALB"};
    OtherContent content;
    TagLib::MPEG::File file(path.c_str(), false);
    if (TagLib::ID3v2::Tag* tag = file.ID3v2Tag(false)) {
        for (TagLib::ID3v2::Frame* frame : tag->frameList()) {
            const TagLib::ByteVector id = frame->frameID();
            // Frame ids are not NUL-terminated, so the string is built from pointer and length.
            if (ours.count(std::string(id.data(), id.size()))) continue;
            const TagLib::ByteVector bytes = frame->render();
            content.Frames.emplace_back(bytes.data(), bytes.size());
        }
    }
    // Without an APE tag the comment stays empty, which compares equal to an APE tag with an empty
    // comment.
    if (TagLib::APE::Tag* ape = file.APETag(false))
        content.ApeComment = ape->comment().to8Bit(true);
    content.Id3v1 = ReadId3v1WithTagLib(path);
    return content;
}

int Id3v2Version(const std::string& path) {
    TagLib::MPEG::File file(path.c_str(), false);
    // Asks for the tag in the file first, because TagLib may hand out a tag object even where the
    // file has none.
    return file.hasID3v2Tag() ? static_cast<int>(file.ID3v2Tag()->header()->majorVersion()) : 0;
}

std::size_t TagRegionSize(const std::string& bytes) {
    if (bytes.size() < 10 || bytes.compare(0, 3, "ID3") != 0) return 0;
    // Goes through unsigned char so that bytes from 0x80 up do not turn into huge sizes.
    const auto b = [&](std::size_t i) {
        return static_cast<std::size_t>(static_cast<unsigned char>(bytes[i]));
    };
    const std::size_t footer = (bytes[3] == 4 && (b(5) & 0x10)) ? 10 : 0;
    // The stored size leaves out the 10-byte header and the footer. Size bytes 00 00 02 2C mean 2
    // * 128 + 44 = 300, so the region takes 310 bytes, or 320 with a footer.
    return 10 + ((b(6) << 21) | (b(7) << 14) | (b(8) << 7) | b(9)) + footer;
}

std::string BytesAfterTag(const std::string& path) {
    const std::string bytes = ReadBytes(path);
    // The limit matters for a cut file whose header promises more than is there: substr would
    // throw, and this gives an empty string.
    return bytes.substr(std::min(bytes.size(), TagRegionSize(bytes)));
}

std::string FrameBytes(int version, const std::string& id, const std::string& data,
                       unsigned char statusFlags, unsigned char formatFlags) {
    const std::size_t n = data.size();
    std::string frame = id;
    for (int i = 3; i >= 0; --i) {
        // 300 is stored as 00 00 02 2C in version 4 and as 00 00 01 2C in version 3.
        frame += static_cast<char>(version == 4 ? (n >> (7 * i)) & 0x7F : (n >> (8 * i)) & 0xFF);
    }
    frame += static_cast<char>(statusFlags);
    frame += static_cast<char>(formatFlags);
    return frame + data;
}

// The flags are only stored; a body that is to match them, unsynchronised for instance, must be
// prepared by the caller. The size is synchsafe for every version and holds bodies below 256 MiB.
std::string TagBytes(int version, unsigned char flags, const std::string& body) {
    std::string tag =
        std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags);
    for (int i = 3; i >= 0; --i) tag += static_cast<char>((body.size() >> (7 * i)) & 0x7F);
    return tag + body;
}

std::string Hex(std::string_view bytes) {
    std::string out;
    // Room for two digits, a space and the closing NUL.
    char buffer[4];
    for (const char c : bytes) {
        std::snprintf(buffer, sizeof buffer, "%02X ", static_cast<unsigned char>(c));
        out += buffer;
    }
    return out;
}

// Characters beyond U+FFFF show as their two surrogates: U+1F3B5 gives "D83C DFB5 ".
std::string Hex(std::u16string_view units) {
    std::string out;
    char buffer[8];
    for (const char16_t unit : units) {
        std::snprintf(buffer, sizeof buffer, "%04X ", static_cast<unsigned>(unit));
        out += buffer;
    }
    return out;
}

}  // namespace korvalin::test
