#include "id3v2/taglib_bridge.h"

#include <taglib/audioproperties.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include "platform/text.h"

namespace korvalin::id3v2 {

namespace {

TagLib::ByteVector Bytes(std::string_view bytes) {
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
}

// Length of the valid UTF-8 sequence at `i`; 0 when the byte there starts none.
std::size_t Utf8SequenceLength(std::string_view s, std::size_t i) {
    const auto byte = [&](std::size_t k) { return static_cast<unsigned char>(s[k]); };
    const unsigned char lead = byte(i);
    if (lead < 0x80) return 1;
    std::size_t length = 0;
    char32_t value = 0;
    char32_t minimum = 0;
    if ((lead & 0xE0) == 0xC0) {
        length = 2, value = lead & 0x1F, minimum = 0x80;
    } else if ((lead & 0xF0) == 0xE0) {
        length = 3, value = lead & 0x0F, minimum = 0x800;
    } else if ((lead & 0xF8) == 0xF0) {
        length = 4, value = lead & 0x07, minimum = 0x10000;
    } else {
        return 0;
    }
    if (i + length > s.size()) return 0;
    for (std::size_t k = 1; k < length; ++k) {
        if ((byte(i + k) & 0xC0) != 0x80) return 0;
        value = (value << 6) | (byte(i + k) & 0x3F);
    }
    if (value < minimum || value > 0x10FFFF || (value >= 0xD800 && value <= 0xDFFF)) return 0;
    return length;
}

// TagLib needs a File to parse a tag from; this one only holds the tag's bytes.
class MemoryFile final : public TagLib::File {
  public:
    explicit MemoryFile(TagLib::IOStream* stream) : TagLib::File(stream) {}
    TagLib::Tag* tag() const override { return nullptr; }
    TagLib::AudioProperties* audioProperties() const override { return nullptr; }
    bool save() override { return false; }
};

// A text frame whose header renders in the version asked for.
class VersionedTextFrame final : public TagLib::ID3v2::TextIdentificationFrame {
  public:
    VersionedTextFrame(const char* frameId, TagLib::String::Type encoding, int majorVersion)
        : TextIdentificationFrame(TagLib::ByteVector(frameId), encoding) {
        header()->setVersion(static_cast<unsigned int>(majorVersion));
    }
};

}  // namespace

TagLib::String ToTagText(std::string_view utf8) {
    if (IsValidUtf8(utf8)) return TagLib::String(std::string(utf8), TagLib::String::UTF8);
    std::string repaired;
    repaired.reserve(utf8.size() + utf8.size() / 2);
    for (std::size_t i = 0; i < utf8.size();) {
        const std::size_t length = Utf8SequenceLength(utf8, i);
        if (length == 0) {
            repaired += FromLatin1(utf8.substr(i, 1));
            ++i;
        } else {
            repaired.append(utf8.substr(i, length));
            i += length;
        }
    }
    return TagLib::String(repaired, TagLib::String::UTF8);
}

std::string FromTagText(const TagLib::String& text) { return text.to8Bit(true); }

struct ParsedTag::Source {
    explicit Source(std::string_view region) : stream(Bytes(region)), file(&stream) {}
    TagLib::ByteVectorStream stream;
    MemoryFile file;
};

ParsedTag::ParsedTag(std::string_view region) {
    if (region.empty()) {
        tag_ = std::make_unique<TagLib::ID3v2::Tag>();
    } else {
        source_ = std::make_unique<Source>(region);
        tag_ = std::make_unique<TagLib::ID3v2::Tag>(&source_->file, 0);
    }
}

// The tag refers to its source, so it goes first.
ParsedTag::~ParsedTag() { tag_.reset(); }

TagLib::String ParsedTag::Text(const char* frameId) const {
    const TagLib::ID3v2::FrameList& frames = tag_->frameList(TagLib::ByteVector(frameId));
    return frames.isEmpty() ? TagLib::String() : frames.front()->toString();
}

TagLib::String::Type EncodingFor(const TagLib::String& text, int majorVersion) {
    if (text.isLatin1()) return TagLib::String::Latin1;
    return majorVersion == 4 ? TagLib::String::UTF8 : TagLib::String::UTF16;
}

std::string RenderTextFrame(const char* frameId, const TagLib::String& text, int majorVersion) {
    VersionedTextFrame frame(frameId, EncodingFor(text, majorVersion), majorVersion);
    frame.setText(text);
    const TagLib::ByteVector bytes = frame.render();
    return std::string(bytes.data(), bytes.size());
}

void SetTextFrame(TagLib::ID3v2::Tag& tag, const char* frameId, const TagLib::String& text,
                  int majorVersion) {
    const TagLib::ByteVector id(frameId);
    if (text.isEmpty()) {
        tag.removeFrames(id);
        return;
    }
    const TagLib::String::Type encoding = EncodingFor(text, majorVersion);
    const TagLib::ID3v2::FrameList& frames = tag.frameList(id);
    TagLib::ID3v2::Frame* first = frames.isEmpty() ? nullptr : frames.front();
    if (auto* textFrame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(first)) {
        textFrame->setTextEncoding(encoding);
        textFrame->setText(text);
        return;
    }
    if (first != nullptr) tag.removeFrame(first);
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(id, encoding);
    frame->setText(text);
    tag.addFrame(frame.release());
}

bool StartsMpegAudio(std::string_view bytes) {
    TagLib::ByteVectorStream stream(Bytes(bytes));
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    return file.isValid() && file.firstFrameOffset() >= 0;
}

}  // namespace korvalin::id3v2
