/*
 * Holds a quick check for MPEG audio at the start of a byte string to TagLib's own verdict. One
 * table of hand-built frame sequences feeds two tests, the first calling both detectors directly,
 * the second going through a tagged file and Id3v2Tag::Read. A third test sweeps header bits over
 * frame distances. The relation is one-way: what StartsWithMpegFrames accepts TagLib must accept,
 * while its refusal settles nothing.
 */
#include "id3v2/mpeg_frames.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "base/error.h"
#include "id3v2/id3v2_files.h"
#include "id3v2/id3v2_tag.h"
#include "id3v2/taglib_bridge.h"
#include "support/temp_dir.h"

namespace korvalin::id3v2 {
namespace {

// Most significant byte first, so 0xFFFB9064 becomes FF FB 90 64.
std::string Header(std::uint32_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Frames of `length` bytes each (header, then filler that holds no sync).
std::string Frames(std::uint32_t first, std::size_t length, std::uint32_t second,
                   std::size_t count = 2) {
    std::string bytes;
    for (std::size_t i = 0; i < count; ++i) {
        bytes += Header(i == 0 ? first : second);
        // The length counts the header: 417 gives 4 + 413 bytes. Below 4 the unsigned subtraction
        // would wrap.
        bytes += std::string(length - 4, '\x11');
    }
    return bytes;
}

// MPEG-1 Layer III, 128 kbit/s, 44.1 kHz: 417 bytes a frame, 418 when padded.
constexpr std::uint32_t Mpeg1Layer3 = 0xFFFB9064;

struct MpegCase {
    std::string name;
    std::string bytes;
    // What StartsWithMpegFrames must return. True here goes with true in `taglib`; the reverse
    // fails for the row with junk in front, where TagLib searches on.
    bool fast;
    bool taglib;
};

std::vector<MpegCase> MpegCases() {
    const std::string junk(100, '\x22');
    // The length computed from the first header must lead to a second whole header of the same
    // layer and sample rate; bitrate and CRC bit may differ. At 128 kbit/s and 44.1 kHz that is
    // 144 * 128000 / 44100 = 417, rounded down, so the row cut at 419 bytes holds two of the
    // second header's four.
    return {
        {"CBR frames", Frames(Mpeg1Layer3, 417, Mpeg1Layer3, 5), true, true},
        {"padded frame", Frames(Mpeg1Layer3 | 0x200, 418, Mpeg1Layer3), true, true},
        {"no CRC on the next frame, other bitrate", Frames(0xFFFA9064, 417, 0xFFFBA064), true,
         true},
        {"MPEG-2 Layer III 64 kbit/s 22.05 kHz", Frames(0xFFF38064, 208, 0xFFF38064), true, true},
        {"MPEG-2.5 Layer III 8 kbit/s 11.025 kHz", Frames(0xFFE31064, 52, 0xFFE31064), true, true},
        {"MPEG-1 Layer II 192 kbit/s 48 kHz", Frames(0xFFFDA404, 576, 0xFFFDA404), true, true},
        {"MPEG-1 Layer I 32 kbit/s 44.1 kHz, CRC", Frames(0xFFFE1004, 34, 0xFFFE1004), true, true},
        {"free-format bitrate", Frames(0xFFFB0064, 417, 0xFFFB0064), false, false},
        {"bad bitrate", Frames(0xFFFBF064, 417, 0xFFFBF064), false, false},
        {"bad sample rate", Frames(0xFFFB9C64, 417, 0xFFFB9C64), false, false},
        {"reserved layer", Frames(0xFFF99064, 417, 0xFFF99064), false, false},
        {"reserved version", Frames(0xFFEB9064, 417, 0xFFEB9064), false, false},
        {"second header of another sample rate", Frames(Mpeg1Layer3, 417, 0xFFFB9464), false,
         false},
        {"second header of another layer", Frames(Mpeg1Layer3, 417, 0xFFFD9064), false, false},
        {"second header one byte off", Frames(Mpeg1Layer3, 418, Mpeg1Layer3), false, false},
        {"sync at a later offset", junk + Frames(Mpeg1Layer3, 417, Mpeg1Layer3, 3), false, true},
        {"one header and nothing after", Header(Mpeg1Layer3), false, false},
        {"frame cut before the second header", Frames(Mpeg1Layer3, 417, Mpeg1Layer3).substr(0, 419),
         false, false},
        {"0xFF 0xFF is no sync", Frames(0xFFFF9064, 417, 0xFFFF9064), false, false},
        {"empty", "", false, false},
    };
}

TEST(StartsWithMpegFrames, AcceptsOnlyWhatTagLibAccepts) {
    for (const auto& c : MpegCases()) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(StartsWithMpegFrames(c.bytes), c.fast);
        EXPECT_EQ(StartsMpegAudio(c.bytes), c.taglib);
    }
}

// Behind a tag in a file, it is MPEG audio exactly when TagLib says so.
TEST(StartsWithMpegFrames, ReadTakesAFileForMpegAudioExactlyWhenTagLibDoes) {
    test::TempDir dir;
    const std::string path = dir / "song.mp3";
    const std::string tag =
        test::TagBytes(3, 0, test::FrameBytes(3, "TIT2", std::string("\0A", 2)));
    for (const auto& c : MpegCases()) {
        SCOPED_TRACE(c.name);
        test::WriteBytes(path, tag + c.bytes);
        Id3v2Tag writer;
        writer.FileName(path);
        // Read refuses by throwing, so this stays true unless the catch clears it.
        bool read = true;
        try {
            writer.Read();
        } catch (const Failure& failure) {
            read = false;
            EXPECT_EQ(failure.Record().Number, errors::InvalidFileFormat);
        }
        EXPECT_EQ(read, c.taglib) << "Read took the file for MPEG audio";
    }
}

// Every header there is, followed by the same header at every distance.
TEST(StartsWithMpegFrames, EveryHeaderItAcceptsTagLibAcceptsToo) {
    int accepted = 0;
    std::string bytes(2000, '\0');
    // The upper five of these 13 bits go to the second byte, the lower eight to the third: 0x1B90
    // gives 0xFFFB9064.
    for (std::uint32_t bits = 0; bits < 0x2000; ++bits) {
        // The second byte's version, layer and protection bits; the third byte whole.
        const std::string header = Header(0xFFE00064 | ((bits >> 8) << 16) | ((bits & 0xFF) << 8));
        std::memcpy(bytes.data(), header.data(), 4);
        for (std::size_t length = 4; length + 4 <= bytes.size(); ++length) {
            std::memcpy(bytes.data() + length, header.data(), 4);
            // Ends right behind the second header, the shortest input that can hold both.
            const std::string_view frames = std::string_view(bytes).substr(0, length + 4);
            if (StartsWithMpegFrames(frames)) {
                ++accepted;
                ASSERT_TRUE(StartsMpegAudio(frames))
                    << "header " << test::Hex(header) << ", frame length " << length;
            }
            // Zeroed again so that the next distance, one byte on, sees no remains of this header.
            std::memset(bytes.data() + length, 0, 4);
        }
    }
    // The assertion above runs for accepted input alone, so a check that refused everything would
    // pass without this floor.
    EXPECT_GT(accepted, 1000) << "valid headers should be accepted at their frame length";
}

}  // namespace
}  // namespace korvalin::id3v2
