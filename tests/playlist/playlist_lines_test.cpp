/*
 * Checks how the raw bytes of a playlist are cut into lines, with the bytes between breaks left as
 * they are.
 */
#include "playlist/playlist_lines.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace korvalin {
namespace {

// The breaks that hand-edited playlists hold, split as the playlist builder
// has always split them.
TEST(SplitPlaylistLines, EachBreakOfOneOrTwoCharactersEndsOneLine) {
    // Any two adjacent CR or LF characters form one break: "A\r\n\nB" is the pair "\r\n", then a
    // lone "\n", which gives an empty middle line. A final break opens no further line.
    const struct {
        std::string bytes;
        std::vector<std::string> lines;
    } cases[] = {
        {"A\r\nB", {"A", "B"}},
        {"A\n\nB", {"A", "B"}},
        {"A\rB", {"A", "B"}},
        {"A\n\rB", {"A", "B"}},
        {"A\r\rB", {"A", "B"}},
        {"A\r\n\r\nB", {"A", "", "B"}},
        {"A\r\n\nB", {"A", "", "B"}},
        {"A\n", {"A"}},
        {"A", {"A"}},
        {"", {}},
        {"\r\n", {""}},
        {"\r\nA\r\n", {"", "A"}},
        {"A\tB \r\n", {"A\tB "}},
        {std::string("\xff\xfe\0x\r\n", 6), {std::string("\xff\xfe\0x", 4)}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.bytes));
        EXPECT_EQ(SplitPlaylistLines(c.bytes), c.lines);
    }
}

}  // namespace
}  // namespace korvalin
