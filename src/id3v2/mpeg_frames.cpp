#include "id3v2/mpeg_frames.h"

#include <cstdint>

#include "id3v2/tag_bytes.h"

namespace korvalin::id3v2 {

namespace {

constexpr std::size_t FrameHeaderSize = 4;
// What two headers of one stream share: sync, version, layer and sample rate.
constexpr std::uint32_t SameStreamMask = 0xFFFE0C00;

enum Version { Mpeg1 = 0, Mpeg2 = 1, Mpeg25 = 2 };

// Kilobits per second by version (1; 2 and 2.5), layer (I to III) and index;
// 0 is free format or not allowed.
constexpr int Bitrates[2][3][16] = {
    {{0, 32, 64, 96, 128, 160, 192, 224, 256, 288, 320, 352, 384, 416, 448, 0},
     {0, 32, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 384, 0},
     {0, 32, 40, 48, 56, 64, 80, 96, 112, 128, 160, 192, 224, 256, 320, 0}},
    {{0, 32, 48, 56, 64, 80, 96, 112, 128, 144, 160, 176, 192, 224, 256, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0},
     {0, 8, 16, 24, 32, 40, 48, 56, 64, 80, 96, 112, 128, 144, 160, 0}}};

constexpr int SampleRates[3][4] = {
    {44100, 48000, 32000, 0}, {22050, 24000, 16000, 0}, {11025, 12000, 8000, 0}};

// Samples per frame by layer and by version (1; 2 and 2.5).
constexpr int SamplesPerFrame[3][2] = {{384, 384}, {1152, 1152}, {1152, 576}};
constexpr int PaddingSize[3] = {4, 1, 1};

// The length of the frame whose header is `header`, including the header;
// 0 when the header is not a valid one.
std::size_t FrameLength(std::uint32_t header) {
    const unsigned first = header >> 24;
    const unsigned second = (header >> 16) & 0xFF;
    const unsigned third = (header >> 8) & 0xFF;
    // The sync: eleven set bits, but 0xFF never follows 0xFF.
    if (first != 0xFF || second == 0xFF || (second & 0xE0) != 0xE0) return 0;

    const unsigned versionBits = (second >> 3) & 0x03;
    if (versionBits == 1) return 0;
    const Version version = versionBits == 3 ? Mpeg1 : versionBits == 2 ? Mpeg2 : Mpeg25;
    const unsigned layerBits = (second >> 1) & 0x03;
    if (layerBits == 0) return 0;
    const int layerIndex = static_cast<int>(3 - layerBits);  // layer I is 0

    const int versionIndex = version == Mpeg1 ? 0 : 1;
    const int bitrate = Bitrates[versionIndex][layerIndex][(third >> 4) & 0x0F];
    if (bitrate == 0) return 0;
    const int sampleRate = SampleRates[version][(third >> 2) & 0x03];
    if (sampleRate == 0) return 0;

    int length = SamplesPerFrame[layerIndex][versionIndex] * bitrate * 125 / sampleRate;
    if (third & 0x02) length += PaddingSize[layerIndex];
    return static_cast<std::size_t>(length);
}

}  // namespace

bool StartsWithMpegFrames(std::string_view bytes) {
    if (bytes.size() < FrameHeaderSize) return false;
    const std::uint32_t header = BigEndian32(bytes, 0);
    const std::size_t length = FrameLength(header);
    if (length == 0 || bytes.size() < length + FrameHeaderSize) return false;
    const std::uint32_t next = BigEndian32(bytes, length);
    return (header & SameStreamMask) == (next & SameStreamMask);
}

}  // namespace korvalin::id3v2
