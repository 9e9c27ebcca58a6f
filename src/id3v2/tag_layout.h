#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The byte layout of an ID3v2 tag at the start of a file, without TagLib: what
// is needed to replace some frames and keep every other frame byte for byte.
namespace korvalin::id3v2 {

inline constexpr std::size_t HeaderSize = 10;
// The largest tag body that the header's 28-bit size can declare.
inline constexpr std::size_t MaxBodySize = 0x0FFFFFFF;

struct TagHeader {
    int MajorVersion = 0;  // 2, 3 or 4; 0 when the bytes do not begin with a tag
    unsigned char Flags = 0;
    std::size_t RegionSize = 0;  // header, body and footer: the bytes the tag takes
    bool Readable = true;        // false: begins with "ID3" but the header makes no sense
};

// The header at the start of `bytes` (at least its first 10 bytes).
TagHeader ParseTagHeader(std::string_view bytes);

// Version 2.3 unsynchronisation puts a zero after every 0xFF; takes them out.
std::string Resynchronise(std::string_view bytes);

// One frame as stored: its header and its data.
struct RawFrame {
    std::string Id;
    std::string Bytes;
};

// The frames of a version 2.3 or 2.4 tag whose bytes (header to footer) are
// `region`, with the tag's unsynchronisation undone and its extended header
// left out. Nothing when the frames cannot be taken apart with certainty.
std::optional<std::vector<RawFrame>> SplitFrames(std::string_view region);

std::size_t FramesSize(const std::vector<RawFrame>& frames);

// A tag of `regionSize` bytes: header (no flags), the frames, zero padding.
// Requires HeaderSize + FramesSize(frames) <= regionSize <= HeaderSize + MaxBodySize.
std::string RenderTag(int majorVersion, const std::vector<RawFrame>& frames,
                      std::size_t regionSize);

// Size for a tag that must grow from `currentRegion` bytes: larger by a
// multiple of `unit` (the block size by which space is inserted in front of
// the audio), with at least 1 KiB of padding so that later edits fit in place.
std::size_t GrownRegionSize(std::size_t framesSize, std::size_t currentRegion, std::size_t unit);

}  // namespace korvalin::id3v2
