/*
 * Builds ID3v2 tags byte by byte and holds two ways of reading them to what TagLib's parser finds.
 * One table of cases feeds both tests, and each case also records whether FirstFrameTexts should
 * answer or return no value. The first test compares its texts directly with the parsed ones. The
 * second puts the same tag in front of audio and reads it through Id3v2Tag, so that cases the fast
 * path declines are checked as well.
 */
#include "id3v2/frame_texts.h"

#include <gtest/gtest.h>

#include <array>
#include <string>
#include <vector>

#include "id3v2/id3v2_files.h"
#include "id3v2/id3v2_tag.h"
#include "id3v2/taglib_bridge.h"
#include "id3v2/text_frame.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"

namespace korvalin::id3v2 {
namespace {

using test::FrameBytes;
using test::TagBytes;

// Results are matched by position: text i of FirstFrameTexts belongs to Ids[i].
constexpr std::array<const char*, 3> Ids = {"TPE1", "TIT2", "TALB"};

// The leading zero byte marks the text as Latin-1. "Harbour" thus gives 8 bytes of data and, with
// the 10-byte header, a frame of 18.
std::string Text3(const std::string& id, const std::string& text) {
    return FrameBytes(3, id, std::string(1, '\0') + text);
}
std::string Text4(const std::string& id, const std::string& text) {
    return FrameBytes(4, id, std::string(1, '\0') + text);
}
std::string Padding(std::size_t size = 64) { return std::string(size, '\0'); }

// A frame of another kind, `size` bytes of data.
std::string Other(int version, std::size_t size, char fill = 'x') {
    return FrameBytes(version, "PRIV", std::string(size, fill));
}

// A version 2.4 frame whose size was written as a plain integer.
std::string PlainSized4(const std::string& id, const std::string& data) {
    // The size goes out big-endian, 8 bits to a byte, where version 2.4 asks for 7. 258 becomes 00
    // 00 01 02, which read as synchsafe is 128 + 2 = 130 and would end inside the frame's own
    // data.
    const std::size_t n = data.size();
    return id + static_cast<char>(n >> 24) + static_cast<char>(n >> 16) +
           static_cast<char>(n >> 8) + static_cast<char>(n) + std::string(2, '\0') + data;
}

// Puts a zero after every FF, whatever follows it, so FF E0 becomes FF 00 E0. Frame sizes were
// written before this and count the bytes without the added zeros, while TagBytes counts the body
// with them.
std::string Unsynchronised(const std::string& bytes) {
    std::string out;
    for (const char c : bytes) {
        out += c;
        if (c == '\xFF') out += '\0';
    }
    return out;
}

// One tag and the route expected for it. The region is the complete tag with its header, or empty
// for a file without one.
struct Case {
    std::string name;
    std::string region;
    bool fast;  // whether the tag is read without TagLib
};

// Whole tags: which frames count, as TagLib's parser finds them.
std::vector<Case> TagCases() {
    const std::string all3 =
        Text3("TPE1", "Nordlys") + Text3("TIT2", "Harbour") + Text3("TALB", "Best.Of");
    const std::string all4 =
        Text4("TPE1", "Nordlys") + Text4("TIT2", "Harbour") + Text4("TALB", "Best.Of");
    const std::string title4 = Text4("TIT2", "Harbour");
    // Literals holding NULs need an explicit length, or they end at the first one. Sizes are
    // chosen to set the two 2.4 readings apart: Other(4, 130) stores 00 00 01 02, which is 130 as
    // synchsafe and 258 as a plain integer. In the case that lands on letters, the first ends at
    // "tit2" and the second 124 bytes into the run of A, which looks like a frame id. The cut
    // title frame announces 8 bytes of data and has 4.
    return {
        {"no tag", "", true},
        {"2.3, three frames among others",
         TagBytes(3, 0, Other(3, 6000) + all3 + Other(3, 20) + Padding()), true},
        {"2.4, three frames", TagBytes(4, 0, all4 + Padding()), true},
        {"2.3 without padding", TagBytes(3, 0, all3), true},
        {"2.3, no frame of ours", TagBytes(3, 0, Other(3, 30) + Padding()), true},
        {"2.3, empty body", TagBytes(3, 0, ""), true},
        {"2.3, body shorter than a frame header", TagBytes(3, 0, "TIT2\0\0"), true},
        {"the first of two frames counts",
         TagBytes(3, 0, Text3("TIT2", "First") + Text3("TIT2", "Second") + Padding()), true},
        {"frames after the padding do not count",
         TagBytes(3, 0, Text3("TPE1", "A") + Padding(4) + Text3("TIT2", "B")), true},
        {"a frame that fills the tag exactly", TagBytes(3, 0, Text3("TIT2", "Harbour")), true},
        {"2.3 unsynchronised",
         TagBytes(3, 0x80, Unsynchronised(Text3("TIT2", "A\xFF\xE0Z") + Other(3, 10, '\xFF'))),
         true},
        {"2.4 plain-integer size before the title",
         TagBytes(4, 0, PlainSized4("PRIV", std::string(258, 'x')) + title4 + Padding()), true},
        {"2.4 synchsafe size above 127 before the title",
         TagBytes(4, 0, Other(4, 300) + title4 + Padding()), true},
        {"2.4 synchsafe size above 127, padding after",
         TagBytes(4, 0, title4 + Other(4, 300) + Padding()), true},
        {"2.4 size whose plain reading lands on letters",
         TagBytes(4, 0, Other(4, 130, 'x') + "tit2" + std::string(300, 'A') + title4), false},
        {"2.4 frame whose size bytes are not synchsafe",
         TagBytes(4, 0, PlainSized4("PRIV", std::string(0x80, 'x')) + title4 + Padding()), true},
        {"status flags on another frame",
         TagBytes(3, 0, FrameBytes(3, "PRIV", "xxxxxx", 0x40) + Text3("TIT2", "B")), true},
        {"flags on the title", TagBytes(3, 0, FrameBytes(3, "TIT2", std::string("\0A", 2), 0x40)),
         false},
        {"2.4 data length on the title",
         TagBytes(4, 0, FrameBytes(4, "TIT2", std::string("\0\0\0\x02\0A", 6), 0, 0x01)), false},
        {"a tiny frame with flags before the title",
         TagBytes(4, 0, FrameBytes(4, "PRIV", "abc", 0, 0x01) + title4), false},
        {"a frame of size 0 before the title",
         TagBytes(3, 0, FrameBytes(3, "PRIV", "") + Text3("TIT2", "B")), false},
        {"junk where a frame should be", TagBytes(3, 0, "tit2" + Padding(20)), false},
        {"frame running past the tag", TagBytes(3, 0, Text3("TIT2", "Harbour").substr(0, 14)),
         false},
        {"2.3 extended header",
         TagBytes(3, 0x40, std::string("\0\0\0\x06\0\0\0\0\0\0", 10) + Text3("TIT2", "B")), false},
        {"2.3 with a footer flag", TagBytes(3, 0x10, Text3("TIT2", "B") + Padding(20)), false},
        {"2.4 unsynchronised", TagBytes(4, 0x80, title4), false},
        {"2.4 experimental", TagBytes(4, 0x20, title4), false},
        {"2.2", TagBytes(2, 0, std::string("TT2\0\0\x04\0Abc", 10)), false},
        {"2.3 frame with a 2.2 id", TagBytes(3, 0, std::string("TT2\0\0\0\0\x04\0\0\0Abc", 14)),
         false},
    };
}

TEST(FirstFrameTexts, FindsTheFramesTagLibFinds) {
    for (const auto& c : TagCases()) {
        SCOPED_TRACE(c.name);
        const auto fast = FirstFrameTexts(c.region, Ids);
        // Checked in both directions: an answer for a case marked false fails even if its texts
        // are right. A mismatch ends the test, so later cases do not run.
        ASSERT_EQ(fast.has_value(), c.fast) << "whether the fast path answers";
        if (!fast) continue;
        const ParsedTag parsed(c.region);
        for (std::size_t i = 0; i < Ids.size(); ++i) {
            // Compares the text units themselves, before the conversion that the getters in the
            // next test are compared through.
            EXPECT_EQ((*fast)[i], UnitsOf(parsed.Text(Ids[i]))) << Ids[i];
        }
    }
}

// The same tags in front of real audio: Read gives what TagLib reads, whichever
// way it went.
TEST(FirstFrameTexts, ReadGivesTagLibsValuesWithOrWithoutTheFastPath) {
    test::TempDir dir;
    test::WriteMp3(dir / "audio.mp3");
    const std::string audio = test::AudioBytes(dir / "audio.mp3");
    for (const auto& c : TagCases()) {
        SCOPED_TRACE(c.name);
        // Every case overwrites the same file, so the whole content has to be written anew each
        // time.
        const std::string path = dir / "song.mp3";
        test::WriteBytes(path, c.region + audio);
        const ParsedTag parsed(c.region);

        // A fresh object for each case keeps values of the previous tag from passing for values
        // read from this one.
        Id3v2Tag tag;
        tag.FileName(path);
        // Success means that a tag was there, not that it held one of the three frames: the empty
        // 2.3 body still counts, and only the case without a tag gives false.
        EXPECT_EQ(tag.Read(), !c.region.empty());
        EXPECT_EQ(tag.Artist(), FromTagText(parsed.Text("TPE1")));
        EXPECT_EQ(tag.Song(), FromTagText(parsed.Text("TIT2")));
        EXPECT_EQ(tag.Album(), FromTagText(parsed.Text("TALB")));
    }
}

}  // namespace
}  // namespace korvalin::id3v2
