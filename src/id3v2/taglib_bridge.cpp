/*
 * Runs TagLib on bytes in memory: streams over byte vectors stand in for files when a tag is
 * parsed or audio is recognised. ParsedTag keeps a parsed tag together with the stream and file
 * behind it, and SetTextFrame edits such a tag in place. RenderTextFrame builds a single frame
 * without a tag; both choose the encoding through EncodingFor, so a text is stored in the same
 * encoding either way.
 */
#include "id3v2/taglib_bridge.h"

#include <taglib/audioproperties.h>
#include <taglib/id3v2framefactory.h>
#include <taglib/mpegfile.h>
#include <taglib/tbytevectorstream.h>
#include <taglib/textidentificationframe.h>
#include <taglib/tfile.h>

#include "id3v2/text_frame.h"

namespace korvalin::id3v2 {

namespace {

// Copies the bytes, so what is built from the result does not depend on the caller's view.
TagLib::ByteVector Bytes(std::string_view bytes) {
    return TagLib::ByteVector(bytes.data(), static_cast<unsigned int>(bytes.size()));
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
        // The version decides how render writes the size: 200 bytes of data give 00 00 00 C8 in
        // version 2.3 and the synchsafe 00 00 01 48 in version 2.4.
        header()->setVersion(static_cast<unsigned int>(majorVersion));
    }
};

}  // namespace

TagLib::String ToTagText(std::string_view utf8) {
    return TagLib::String(RepairedUtf8(utf8), TagLib::String::UTF8);
}

std::string FromTagText(const TagLib::String& text) { return text.to8Bit(true); }

std::u16string UnitsOf(const TagLib::String& text) {
    std::u16string units;
    // A character beyond U+FFFF therefore takes two elements and comes out as its surrogate pair.
    units.reserve(text.size());
    // TagLib keeps UTF-16 code units, one in each wide character.
    for (const wchar_t unit : text) units += static_cast<char16_t>(unit);
    return units;
}

// The file points at the stream, so the stream is declared first: it is built before the file and
// destroyed after it.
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
        // The offset is 0 because the region begins with the tag header.
        tag_ = std::make_unique<TagLib::ID3v2::Tag>(&source_->file, 0);
    }
}

// The tag refers to its source, so it goes first.
ParsedTag::~ParsedTag() { tag_.reset(); }

TagLib::String ParsedTag::Text(const char* frameId) const {
    const TagLib::ID3v2::FrameList& frames = tag_->frameList(TagLib::ByteVector(frameId));
    // An absent frame and a frame with empty text both give an empty string.
    return frames.isEmpty() ? TagLib::String() : frames.front()->toString();
}

TagLib::String::Type EncodingFor(const TagLib::String& text, int majorVersion) {
    // "é" stays ISO-8859-1 in both versions, while "€" (U+20AC) becomes UTF-16 in version 2.3 and
    // UTF-8 in version 2.4, which introduced that encoding.
    if (text.isLatin1()) return TagLib::String::Latin1;
    return majorVersion == 4 ? TagLib::String::UTF8 : TagLib::String::UTF16;
}

std::string RenderTextFrame(const char* frameId, const TagLib::String& text, int majorVersion) {
    VersionedTextFrame frame(frameId, EncodingFor(text, majorVersion), majorVersion);
    frame.setText(text);
    const TagLib::ByteVector bytes = frame.render();
    // The size is passed along because a frame holds zero bytes, at which a C string would end.
    return std::string(bytes.data(), bytes.size());
}

void SetTextFrame(TagLib::ID3v2::Tag& tag, const char* frameId, const TagLib::String& text,
                  int majorVersion) {
    const TagLib::ByteVector id(frameId);
    // Removal takes out every frame with this id, whereas setting a text changes or replaces the
    // first and leaves further ones.
    if (text.isEmpty()) {
        tag.removeFrames(id);
        return;
    }
    const TagLib::String::Type encoding = EncodingFor(text, majorVersion);
    const TagLib::ID3v2::FrameList& frames = tag.frameList(id);
    TagLib::ID3v2::Frame* first = frames.isEmpty() ? nullptr : frames.front();
    // The cast gives null both for a missing frame and for one that TagLib did not parse as a text
    // frame; both cases go on to add a new frame.
    if (auto* textFrame = dynamic_cast<TagLib::ID3v2::TextIdentificationFrame*>(first)) {
        textFrame->setTextEncoding(encoding);
        textFrame->setText(text);
        return;
    }
    // This deletes the frame too, so `first` must not be used afterwards.
    if (first != nullptr) tag.removeFrame(first);
    auto frame = std::make_unique<TagLib::ID3v2::TextIdentificationFrame>(id, encoding);
    frame->setText(text);
    // The tag takes ownership of the frame, hence the release.
    tag.addFrame(frame.release());
}

bool StartsMpegAudio(std::string_view bytes) {
    TagLib::ByteVectorStream stream(Bytes(bytes));
    // The last argument turns off reading the audio properties, which this check does not need.
    TagLib::MPEG::File file(&stream, TagLib::ID3v2::FrameFactory::instance(), false);
    // The offset is negative when TagLib finds no frame.
    return file.isValid() && file.firstFrameOffset() >= 0;
}

}  // namespace korvalin::id3v2
