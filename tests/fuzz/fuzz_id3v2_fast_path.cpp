// The ID3v2 writer's direct reading and writing against TagLib, which it
// stands in for: on any input both must give the same result.
//
// The input is used four ways at once:
// - as the field data of a title frame in a 2.3 and in a 2.4 tag: the text
//   decoded directly equals TagLib's;
// - as a tag body (first byte: bit 0 picks version 2.4, bit 1 sets 2.3
//   unsynchronisation; the rest is the body): the texts of the first Artist,
//   Song and Album frames equal TagLib's wherever the direct path answers;
// - as the bytes after a tag: a direct MPEG accept is a TagLib accept too;
// - as a value to store: its code units, its UTF-8 and its rendered frames
//   equal TagLib's.

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

#include "fuzz_support.h"
#include "id3v2/frame_texts.h"
#include "id3v2/mpeg_frames.h"
#include "id3v2/taglib_bridge.h"
#include "id3v2/text_frame.h"

namespace {

using namespace korvalin;
using namespace korvalin::id3v2;
using fuzz::Require;

constexpr std::array<const char*, 3> Ids = {"TPE1", "TIT2", "TALB"};

void AppendSize(std::string& out, std::size_t size, bool synchsafe) {
    for (int i = 3; i >= 0; --i) {
        out += static_cast<char>(synchsafe ? (size >> (7 * i)) & 0x7F : (size >> (8 * i)) & 0xFF);
    }
}

std::string Tag(int version, unsigned char flags, std::string_view body) {
    std::string tag =
        std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags);
    AppendSize(tag, body.size(), true);
    tag += body;
    return tag;
}

void RequireSameTexts(std::string_view region, const char* what) {
    const auto fast = FirstFrameTexts(region, Ids);
    if (!fast) return;
    const ParsedTag parsed(region);
    for (std::size_t i = 0; i < Ids.size(); ++i) {
        const TagLib::String text = parsed.Text(Ids[i]);
        Require((*fast)[i] == UnitsOf(text), std::string(what) + ": code units differ from TagLib");
        Require(Utf8FromUnits((*fast)[i]) == FromTagText(text),
                std::string(what) + ": UTF-8 differs from TagLib");
    }
}

void CheckFieldData(std::string_view data) {
    for (const int version : {3, 4}) {
        std::string frame = "TIT2";
        AppendSize(frame, data.size(), version == 4);
        frame += std::string(2, '\0');
        frame += data;
        const std::string region = Tag(version, 0, frame + std::string(8, '\0'));
        const auto fast = FirstFrameTexts(region, Ids);
        Require(fast.has_value() || !IsKnownTextEncoding(data) || data.empty(),
                "a plain title frame was left to TagLib");
        RequireSameTexts(region, "title frame");
    }
}

void CheckTag(std::string_view input) {
    if (input.empty()) return;
    const auto control = static_cast<unsigned char>(input[0]);
    const int version = (control & 1) ? 4 : 3;
    const unsigned char flags = (control & 2) && version == 3 ? 0x80 : 0;
    RequireSameTexts(Tag(version, flags, input.substr(1)), "tag");
}

void CheckAudio(std::string_view bytes) {
    if (StartsWithMpegFrames(bytes)) {
        Require(StartsMpegAudio(bytes), "direct MPEG accept where TagLib rejects");
    }
}

void CheckValue(std::string_view value) {
    const TagLib::String text = ToTagText(value);
    const std::u16string units = UnitsFromValue(value);
    Require(units == UnitsOf(text), "value: code units differ from TagLib");
    Require(Utf8FromUnits(units) == FromTagText(text), "value: UTF-8 differs from TagLib");
    if (units.empty()) return;  // an empty value removes the frame
    for (const int version : {3, 4}) {
        Require(
            RenderTextFrameBytes("TPE1", units, version) == RenderTextFrame("TPE1", text, version),
            "rendered frame differs from TagLib's");
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > fuzz::MaxInputSize) return -1;
    const std::string_view input(reinterpret_cast<const char*>(data), size);
    CheckFieldData(input);
    CheckTag(input);
    CheckAudio(input);
    CheckValue(input);
    return 0;
}
