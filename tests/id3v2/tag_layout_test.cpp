/*
 * Builds ID3v2 tags byte by byte and checks the code that reads a tag's header, cuts the tag into
 * raw frames, writes it out again and chooses a larger size for it. SplitFrames is held to an
 * all-or-nothing result: the frames with their bytes, or no result for the whole region. RenderTag
 * is checked both against expected bytes and by feeding its output back to SplitFrames.
 */
#include "id3v2/tag_layout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalin::id3v2 {
namespace {

std::string BigEndian(std::size_t value) {
    return {static_cast<char>(value >> 24), static_cast<char>(value >> 16),
            static_cast<char>(value >> 8), static_cast<char>(value)};
}

// Seven bits to a byte, top bit clear: 300 = 2 * 128 + 44 becomes 00 00 02 2C. Bits from 2^28 up
// are lost.
std::string Synchsafe(std::size_t value) {
    return {static_cast<char>((value >> 21) & 0x7F), static_cast<char>((value >> 14) & 0x7F),
            static_cast<char>((value >> 7) & 0x7F), static_cast<char>(value & 0x7F)};
}

std::string Frame3(const std::string& id, const std::string& data) {
    return id + BigEndian(data.size()) + std::string(2, '\0') + data;
}

std::string Frame4(const std::string& id, const std::string& data) {
    return id + Synchsafe(data.size()) + std::string(2, '\0') + data;
}

// The size field leaves out the ten header bytes, so a body of 300 makes 310 bytes. A footer flag
// sets its bit alone; no footer is appended.
std::string Tag(int version, unsigned char flags, const std::string& body) {
    return std::string("ID3") + static_cast<char>(version) + '\0' + static_cast<char>(flags) +
           Synchsafe(body.size()) + body;
}

std::vector<std::string> Ids(const std::vector<RawFrame>& frames) {
    std::vector<std::string> ids;
    for (const auto& frame : frames) ids.push_back(frame.Id);
    return ids;
}

TEST(ParseTagHeader, ReadsVersionAndTheBytesTheTagTakes) {
    struct Case {
        std::string name;
        std::string bytes;
        int version;
        std::size_t region;
        bool readable;
    };
    // The region is worked out from the header, not from the bytes present: the 2.4 footer row
    // expects 10 + 300 + 10 = 320 though no footer follows. Having no tag counts as readable, with
    // version 0 and region 0.
    const std::vector<Case> cases = {
        {"no tag", std::string("\xFF\xFB\x90\xC4") + std::string(20, '\0'), 0, 0, true},
        {"too short", "ID3\x03", 0, 0, true},
        {"2.3", Tag(3, 0, std::string(300, '\0')), 3, 310, true},
        {"2.4 with footer", Tag(4, 0x10, std::string(300, '\0')), 4, 320, true},
        {"2.3 footer flag means nothing", Tag(3, 0x10, std::string(300, '\0')), 3, 310, true},
        {"2.2", Tag(2, 0, std::string(20, '\0')), 2, 30, true},
        {"unknown version 5", Tag(5, 0, std::string(20, '\0')), 5, 0, false},
        {"size not synchsafe", std::string("ID3\x03\x00\x00\x00\x00\x80\x00", 10), 3, 0, false},
    };
    for (const auto& c : cases) {
        const TagHeader header = ParseTagHeader(c.bytes);
        EXPECT_EQ(header.MajorVersion, c.version) << c.name;
        EXPECT_EQ(header.Readable, c.readable) << c.name;
        // The region is not compared for an unreadable header, so the 0 in those rows is a filler.
        if (c.readable) {
            EXPECT_EQ(header.RegionSize, c.region) << c.name;
        }
    }
}

TEST(SplitFrames, KeepsEachFrameAsStored) {
    const std::string title = Frame3("TIT2", std::string("\0Harbour", 8));
    const std::string picture = Frame3("APIC", std::string(5000, '\x7F'));
    const auto frames = SplitFrames(Tag(3, 0, title + picture + std::string(100, '\0')));
    ASSERT_TRUE(frames);
    ASSERT_EQ(frames->size(), 2u);
    EXPECT_EQ((*frames)[0].Id, "TIT2");
    // Bytes includes the frame's own header: 18 bytes for this title, not 8.
    EXPECT_EQ((*frames)[0].Bytes, title);
    EXPECT_EQ((*frames)[1].Bytes, picture);
}

TEST(SplitFrames, UndoesTagWideUnsynchronisationAndSkipsTheExtendedHeader) {
    const std::string data = std::string("\0A\xFF\xE0", 4);
    const std::string frame = Frame3("TPE1", data);
    // One FF in the frame, so 14 bytes become 15. The frame's size field still says 4, which is
    // why the added zeros must go before frames are cut by size.
    std::string unsynchronised;
    for (char c : frame) {
        unsynchronised += c;
        if (c == '\xFF') unsynchronised += '\0';
    }
    const auto plain = SplitFrames(Tag(3, 0x80, unsynchronised + std::string(10, '\0')));
    ASSERT_TRUE(plain);
    ASSERT_EQ(plain->size(), 1u);
    EXPECT_EQ((*plain)[0].Bytes, frame);

    // The 2.3 extended header size leaves out its own four bytes: 6 means 10 bytes to skip.
    const std::string extended3 = BigEndian(6) + std::string(6, '\0');
    const auto after3 = SplitFrames(Tag(3, 0x40, extended3 + frame));
    ASSERT_TRUE(after3);
    EXPECT_EQ(Ids(*after3), std::vector<std::string>{"TPE1"});

    const std::string frame4 = Frame4("TPE1", data);
    // The 2.4 size counts itself: 6 is the whole extended header, four size bytes and two more.
    const std::string extended4 = Synchsafe(6) + std::string("\x01\x00", 2);
    const auto after4 = SplitFrames(Tag(4, 0x40, extended4 + frame4));
    ASSERT_TRUE(after4);
    EXPECT_EQ(Ids(*after4), std::vector<std::string>{"TPE1"});
}

TEST(SplitFrames, TakesVersion24SizesThatWereWrittenAsPlainIntegers) {
    // Size bytes 00 00 01 00: 128 read as synchsafe, 256 as a plain integer.
    const std::string data(256, 'x');
    const std::string plainSized =
        std::string("PRIV") + BigEndian(256) + std::string(2, '\0') + data;
    // This frame decides between the two readings: 128 bytes into the data stands "xxxx", which is
    // no frame ID, and 256 bytes in stands TIT2.
    const std::string next = Frame4("TIT2", std::string("\0Song", 5));
    const auto frames = SplitFrames(Tag(4, 0, plainSized + next));
    ASSERT_TRUE(frames);
    EXPECT_EQ(Ids(*frames), (std::vector<std::string>{"PRIV", "TIT2"}));
    EXPECT_EQ((*frames)[0].Bytes, plainSized);
}

TEST(SplitFrames, RefusesWhatItCannotTakeApartWithCertainty) {
    const std::string title = Frame3("TIT2", std::string("\0Harbour", 8));
    // In the last row the title is complete within the 30 bytes (10 + 18 = 28), yet the region is
    // refused because its header declares 78.
    const std::vector<std::pair<std::string, std::string>> cases = {
        {"frame runs past the tag", Tag(3, 0, title.substr(0, title.size() - 2))},
        {"junk where a frame should be", Tag(3, 0, title + "tit2" + std::string(20, 'x'))},
        {"version 2.2", Tag(2, 0, std::string("TT2\0\0\x04\0Abc", 10))},
        {"version 2.4 unsynchronised", Tag(4, 0x80, Frame4("TIT2", std::string("\0A", 2)))},
        {"extended header larger than the tag", Tag(3, 0x40, BigEndian(500) + title)},
        {"region shorter than declared", Tag(3, 0, title + std::string(50, '\0')).substr(0, 30)},
    };
    for (const auto& [name, region] : cases) EXPECT_FALSE(SplitFrames(region)) << name;
}

TEST(RenderTag, WritesHeaderFramesAndZeroPaddingThatSplitFramesReadsBack) {
    const std::vector<RawFrame> frames = {{"TIT2", Frame4("TIT2", std::string("\0Song", 5))},
                                          {"TPE1", Frame4("TPE1", std::string("\0Band", 5))}};
    // The 100 covers the whole region: a size field of 90, frames of 2 * 15 = 30 bytes, and zeros
    // from offset 40.
    const std::string tag = RenderTag(4, frames, 100);
    ASSERT_EQ(tag.size(), 100u);
    EXPECT_EQ(tag.substr(0, 10), std::string("ID3\x04\x00\x00", 6) + Synchsafe(90));
    EXPECT_EQ(tag.substr(10 + FramesSize(frames)),
              std::string(100 - 10 - FramesSize(frames), '\0'));
    const auto back = SplitFrames(tag);
    ASSERT_TRUE(back);
    ASSERT_EQ(back->size(), 2u);
    EXPECT_EQ((*back)[0].Bytes, frames[0].Bytes);
    EXPECT_EQ((*back)[1].Bytes, frames[1].Bytes);
}

TEST(GrownRegionSize, GrowsByWholeUnitsAndLeavesAtLeastOneKibibyteOfPadding) {
    struct Case {
        std::size_t Frames, Current, Unit, Region;
    };
    // The result is Current plus at least one Unit, with as many more as it takes to hold 10
    // header bytes, the frames and 1024 of padding. 3062 + 10 + 1024 = 4096 just fits one unit,
    // 3063 needs two. From 700, frames of 3800 need 4834, more than 4796, hence 8892. The last row
    // has room already and still grows by one unit.
    const std::vector<Case> cases = {
        {0, 0, 4096, 4096},        {3062, 0, 4096, 4096},    {3063, 0, 4096, 8192},
        {100000, 0, 4096, 102400}, {500, 700, 4096, 4796},   {3000, 700, 4096, 4796},
        {3800, 700, 4096, 8892},   {2000, 1000, 1024, 3048}, {100, 5000, 4096, 9096},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(GrownRegionSize(c.Frames, c.Current, c.Unit), c.Region)
            << c.Frames << " bytes of frames, " << c.Current << " now, unit " << c.Unit;
    }
}

}  // namespace
}  // namespace korvalin::id3v2
