#include "id3v2/frame_texts.h"

#include <cstdint>

#include "id3v2/tag_bytes.h"
#include "id3v2/tag_layout.h"
#include "id3v2/text_frame.h"

namespace korvalin::id3v2 {

namespace {

constexpr unsigned char UnsynchronisationFlag = 0x80;
constexpr std::size_t FrameHeaderSize = 10;
// Sizes above this differ between their synchsafe and their plain reading.
constexpr std::uint32_t LargestSmallSize = 127;

// A synchsafe number; one with a byte that has its top bit set was written as
// a plain integer.
std::uint32_t SynchsafeOrPlain32(std::string_view bytes, std::size_t at) {
    return IsSynchsafe(bytes, at) ? Synchsafe32(bytes, at) : BigEndian32(bytes, at);
}

// Whether a frame id stands at `at` bytes from the start of `frame` (which
// runs to the end of the tag). The offset wraps at 32 bits as TagLib's does.
bool IsFrameIdAt(std::string_view frame, std::uint32_t at) {
    return at <= frame.size() && IsFrameId(frame.substr(at, 4));
}

// The data size of the frame at the start of `frame`. Version 2.4 sizes are
// synchsafe, but some writers stored plain integers: the plain reading wins
// when only it lands on another frame id.
std::uint32_t FrameDataSize(std::string_view frame, int majorVersion) {
    if (majorVersion == 3) return BigEndian32(frame, 4);
    std::uint32_t size = SynchsafeOrPlain32(frame, 4);
    if (size > LargestSmallSize && !IsFrameIdAt(frame, size + FrameHeaderSize)) {
        const std::uint32_t plain = BigEndian32(frame, 4);
        if (IsFrameIdAt(frame, plain + FrameHeaderSize)) size = plain;
    }
    return size;
}

}  // namespace

std::optional<std::vector<std::u16string>> FirstFrameTexts(std::string_view region,
                                                           std::span<const char* const> frameIds) {
    std::vector<std::u16string> texts(frameIds.size());
    if (region.empty()) return texts;

    const TagHeader header = ParseTagHeader(region);
    if (!header.Readable || region.size() != header.RegionSize) return std::nullopt;
    const int version = header.MajorVersion;
    if (version != 3 && version != 4) return std::nullopt;
    const unsigned char allowedFlags = version == 3 ? UnsynchronisationFlag : 0;
    if ((header.Flags & ~allowedFlags) != 0) return std::nullopt;

    std::string_view body = region.substr(HeaderSize);
    std::string resynchronised;
    if (header.Flags & UnsynchronisationFlag) {
        resynchronised = Resynchronise(body);
        body = resynchronised;
    }

    std::vector<std::optional<std::string_view>> found(frameIds.size());
    std::size_t missing = frameIds.size();
    std::size_t at = 0;
    // A frame needs room for its header and at least one byte; a NUL where a
    // frame would begin starts the padding.
    while (missing > 0 && at + FrameHeaderSize < body.size() && body[at] != '\0') {
        const std::string_view frame = body.substr(at);
        const std::string_view id = frame.substr(0, 4);
        if (!IsFrameId(id)) return std::nullopt;
        const std::uint32_t size = FrameDataSize(frame, version);
        if (size == 0 || size > frame.size() - FrameHeaderSize) return std::nullopt;
        const bool flagged = frame[8] != '\0' || frame[9] != '\0';
        // Flags may announce extra bytes that a tiny frame cannot hold.
        if (flagged && size <= 4) return std::nullopt;
        for (std::size_t i = 0; i < frameIds.size(); ++i) {
            if (found[i] || id != frameIds[i]) continue;
            if (flagged) return std::nullopt;
            found[i] = frame.substr(FrameHeaderSize, size);
            --missing;
            break;
        }
        at += FrameHeaderSize + size;
    }

    for (std::size_t i = 0; i < frameIds.size(); ++i) {
        if (!found[i]) continue;
        if (!IsKnownTextEncoding(*found[i])) return std::nullopt;
        texts[i] = DecodeTextFrame(*found[i]);
    }
    return texts;
}

}  // namespace korvalin::id3v2
