/*
 * Takes the bytes of an ID3v2 tag apart into raw frames and builds a tag of a chosen size from
 * such frames. SplitFrames reads the header through ParseTagHeader, undoes the unsynchronisation,
 * steps over an extended header and walks the frames up to the padding, giving nothing rather than
 * a guess when the layout does not add up. RenderTag goes the other way, with a size that
 * FramesSize and GrownRegionSize help to find.
 */
#include "id3v2/tag_layout.h"

#include <cstdint>

#include "id3v2/tag_bytes.h"

namespace korvalin::id3v2 {

namespace {

constexpr unsigned char UnsynchronisationFlag = 0x80;
constexpr unsigned char ExtendedHeaderFlag = 0x40;
constexpr unsigned char FooterFlag = 0x10;
constexpr std::size_t FooterSize = 10;
constexpr std::size_t MinPadding = 1024;

// Four bytes of seven bits each, highest first: 257 becomes 00 00 02 01. Bits above the 28th are
// dropped.
void AppendSynchsafe32(std::string& out, std::size_t value) {
    for (int shift = 21; shift >= 0; shift -= 7) {
        out += static_cast<char>((value >> shift) & 0x7F);
    }
}

bool IsFrameIdAt(std::string_view body, std::size_t at) {
    return at + 4 <= body.size() && IsFrameId(body.substr(at, 4));
}

// Where a frame may end: the end of the body, the start of padding, or the
// start of another frame.
bool IsFrameBoundary(std::string_view body, std::size_t at) {
    return at == body.size() || (at < body.size() && body[at] == '\0') || IsFrameIdAt(body, at);
}

// Version 2.4 frame sizes are synchsafe, but some writers stored them as plain
// integers; take whichever one lands on a frame boundary.
std::size_t FrameDataSize(std::string_view body, std::size_t at, int majorVersion) {
    // Reads eight bytes from `at`, so the caller must have checked that a whole frame header fits.
    const std::size_t plain = BigEndian32(body, at + 4);
    if (majorVersion == 3 || !IsSynchsafe(body, at + 4)) return plain;
    const std::size_t synchsafe = Synchsafe32(body, at + 4);
    // Size bytes 00 00 01 00 mean 128 synchsafe or 256 plain. The synchsafe reading wins when both
    // land on a boundary; below 128 the two are equal.
    if (synchsafe == plain || IsFrameBoundary(body, at + HeaderSize + synchsafe)) return synchsafe;
    if (IsFrameBoundary(body, at + HeaderSize + plain)) return plain;
    return synchsafe;
}

}  // namespace

std::string Resynchronise(std::string_view bytes) {
    std::string out;
    out.reserve(bytes.size());
    for (std::size_t i = 0; i < bytes.size(); ++i) {
        out += bytes[i];
        // Only one zero goes for each 0xFF: FF 00 00 becomes FF 00.
        if (Byte(bytes, i) == 0xFF && i + 1 < bytes.size() && bytes[i + 1] == '\0') ++i;
    }
    return out;
}

TagHeader ParseTagHeader(std::string_view bytes) {
    TagHeader header;
    if (bytes.size() < HeaderSize || bytes.substr(0, 3) != "ID3") return header;
    header.MajorVersion = static_cast<int>(Byte(bytes, 3));
    header.Flags = static_cast<unsigned char>(bytes[5]);
    if (header.MajorVersion < 2 || header.MajorVersion > 4 || Byte(bytes, 4) == 0xFF ||
        !IsSynchsafe(bytes, 6)) {
        // MajorVersion stays set and RegionSize stays 0 here, so Readable must be checked before
        // either is used.
        header.Readable = false;
        return header;
    }
    const bool footer = header.MajorVersion == 4 && (header.Flags & FooterFlag);
    // The declared size leaves out header and footer: size bytes 00 00 02 01 give 267, or 277 with
    // a footer.
    header.RegionSize = HeaderSize + Synchsafe32(bytes, 6) + (footer ? FooterSize : 0);
    return header;
}

std::optional<std::vector<RawFrame>> SplitFrames(std::string_view region) {
    const TagHeader header = ParseTagHeader(region);
    // An empty region gets past this check, since both sizes are 0; the version check below turns
    // it away.
    if (!header.Readable || region.size() != header.RegionSize) return std::nullopt;
    if (header.MajorVersion != 3 && header.MajorVersion != 4) return std::nullopt;
    // In version 2.4 unsynchronisation belongs to each frame; TagLib sorts that out.
    if (header.MajorVersion == 4 && (header.Flags & UnsynchronisationFlag)) return std::nullopt;

    const bool footer = header.MajorVersion == 4 && (header.Flags & FooterFlag);
    std::string_view declared =
        region.substr(HeaderSize, region.size() - HeaderSize - (footer ? FooterSize : 0));
    // Declared outside the block because `body` may point into it until the frames are copied.
    std::string resynchronised;
    if (header.Flags & UnsynchronisationFlag) {
        resynchronised = Resynchronise(declared);
        declared = resynchronised;
    }
    const std::string_view body = declared;

    std::size_t at = 0;
    if (header.Flags & ExtendedHeaderFlag) {
        if (body.size() < 4) return std::nullopt;
        // The version 2.3 size does not count its own four bytes, the version 2.4 size does: a
        // stored 6 means 10 bytes in version 2.3.
        const std::size_t size =
            header.MajorVersion == 3 ? BigEndian32(body, 0) + 4 : Synchsafe32(body, 0);
        // The version 2.3 sum is 32 bits wide, so a stored size from 0xFFFFFFFC up wraps to 0 to 3
        // and fails the lower bound.
        if (size < 4 || size > body.size()) return std::nullopt;
        at = size;
    }

    std::vector<RawFrame> frames;
    while (at + HeaderSize <= body.size() && body[at] != '\0') {
        if (!IsFrameIdAt(body, at)) return std::nullopt;
        const std::size_t size = FrameDataSize(body, at, header.MajorVersion);
        // The loop condition keeps this subtraction from going below zero.
        if (size > body.size() - at - HeaderSize) return std::nullopt;
        // The size bytes are copied as stored, so a frame fits only a tag of the same major
        // version.
        frames.push_back(
            {std::string(body.substr(at, 4)), std::string(body.substr(at, HeaderSize + size))});
        at += HeaderSize + size;
    }
    // What follows the last frame is padding; a few stray bytes there that are
    // too short for a frame header are dropped with it.
    return frames;
}

std::size_t FramesSize(const std::vector<RawFrame>& frames) {
    std::size_t size = 0;
    for (const auto& frame : frames) size += frame.Bytes.size();
    return size;
}

std::string RenderTag(int majorVersion, const std::vector<RawFrame>& frames,
                      std::size_t regionSize) {
    std::string tag;
    tag.reserve(regionSize);
    tag += "ID3";
    tag += static_cast<char>(majorVersion);
    tag += '\0';  // revision
    tag += '\0';  // flags: no unsynchronisation, extended header or footer
    AppendSynchsafe32(tag, regionSize - HeaderSize);
    for (const auto& frame : frames) tag += frame.Bytes;
    // Zeros fill the rest as padding; frames larger than the region would be cut off here.
    tag.resize(regionSize, '\0');
    return tag;
}

std::size_t GrownRegionSize(std::size_t framesSize, std::size_t currentRegion, std::size_t unit) {
    const std::size_t least = HeaderSize + framesSize + MinPadding;
    if (least <= currentRegion) return currentRegion + unit;
    // Rounds the shortfall up to whole units. With 3000 bytes of frames, a region of 2048 and a
    // unit of 4096, `least` is 4034, the shortfall 1986, and the result 6144. `unit` must not be
    // 0.
    return currentRegion + (least - currentRegion + unit - 1) / unit * unit;
}

}  // namespace korvalin::id3v2
