/*
 * Checks how playlist entries that lead to no file are found and taken out of the playlist.
 * KeepEntries is driven alone, from lines and the entries to keep to the new text and the removed
 * entries. The fixture runs FindMissingEntries and RemoveMissingEntries on a real playlist in a
 * temporary folder. What finding returns is handed to removing, so the calls come in that order
 * and the playlist must not change in between.
 */
#include "playlist/missing_entries.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

using Lines = std::vector<std::string>;

TEST(KeepEntries, EachEntryStaysWhenItIsTheNextOneKeptAndGoesWithItsInformation) {
    const struct {
        Lines lines;
        Lines kept;
        std::string text;
        Lines removed;
    } cases[] = {
        {{"#EXTM3U", "#EXTINF:1,A", "a.mp3", "#EXTINF:2,B", "b.mp3", "# note", "c.mp3"},
         {"a.mp3", "c.mp3"},
         "#EXTM3U\r\n#EXTINF:1,A\r\na.mp3\r\n# note\r\nc.mp3\r\n",
         {"b.mp3"}},
        // Of two equal entries, the one kept is the first.
        {{"x.mp3", "#EXTINF:2,Second", "x.mp3", "y.mp3"},
         {"x.mp3", "y.mp3"},
         "x.mp3\r\ny.mp3\r\n",
         {"x.mp3"}},
        {{"", "a.mp3", " "}, {"a.mp3"}, "a.mp3\r\n", {"", " "}},
        {{"#EXTINF:1,A", "a.mp3", "b.mp3"}, {}, "", {"a.mp3", "b.mp3"}},
        {{"a.mp3", "#EXTINF:9,Dangling"}, {"a.mp3"}, "a.mp3\r\n#EXTINF:9,Dangling\r\n", {}},
    };
    // Kept entries are matched in order. In the second case the first x.mp3 uses up the kept
    // x.mp3, so the next line is held against y.mp3 and goes, together with its #EXTINF line.
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.lines));
        const KeptEntries result = KeepEntries(c.lines, c.kept);
        EXPECT_EQ(result.Text, c.text);
        EXPECT_EQ(result.Removed, c.removed);
    }
}

class MissingEntriesTest : public testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(dir_ / "a.mp3", "audio");
        WriteBytes(dir_ / test::NativePath("Sub/c.mp3"), "audio");
        // Five entries, of which gone.mp3 and missing.mp3 have no file. The Sub/c.mp3 line ends in
        // a bare line feed on purpose.
        WriteBytes(playlist_,
                   "#EXTM3U\r\n#EXTINF:1,Gone\r\ngone.mp3\r\na.mp3\r\n"
                   "http://radio.example/stream\r\n" +
                       dir_ / test::NativePath("Sub/c.mp3") + "\n" + dir_ / "missing.mp3" + "\r\n");
    }

    TempDir dir_;
    // Built from dir_, so it must stay declared after it.
    const std::string playlist_ = dir_ / "list.m3u";
};

TEST_F(MissingEntriesTest, FindsTheEntriesThatLeadToNoFileAndRemovesThemKeepingTheRest) {
    const std::string before = ReadBytes(playlist_);
    const MissingEntries found = FindMissingEntries(playlist_);
    EXPECT_EQ(found.Entries.size(), 5u);
    EXPECT_EQ(found.Removed, (Lines{"gone.mp3", dir_ / "missing.mp3"}));
    EXPECT_EQ(ReadBytes(playlist_), before) << "finding changes nothing";

    RemoveMissingEntries(playlist_, found);
    // The line that ended in a bare line feed comes back with CR LF, and the #EXTINF line of
    // gone.mp3 went with its entry.
    EXPECT_EQ(ReadBytes(playlist_), "#EXTM3U\r\na.mp3\r\nhttp://radio.example/stream\r\n" +
                                        dir_ / test::NativePath("Sub/c.mp3") + "\r\n");

    const MissingEntries again = FindMissingEntries(playlist_);
    EXPECT_TRUE(again.Removed.empty());
    EXPECT_EQ(again.Kept, again.Entries);
}

TEST_F(MissingEntriesTest, LeavesAPlaylistAloneThatChangedSinceItWasChecked) {
    const MissingEntries found = FindMissingEntries(playlist_);
    // One appended entry is enough to make the earlier result stale.
    const std::string changed = ReadBytes(playlist_) + "new.mp3\r\n";
    WriteBytes(playlist_, changed);
    EXPECT_THROW(RemoveMissingEntries(playlist_, found), Failure);
    EXPECT_EQ(ReadBytes(playlist_), changed);
}

TEST(MissingEntries, APlaylistThatCannotBeReadIsAFailure) {
    TempDir dir;
    EXPECT_THROW(FindMissingEntries(dir / "none.m3u"), Failure);
    // Even with nothing to remove, the playlist has to be readable.
    EXPECT_THROW(RemoveMissingEntries(dir / "none.m3u", {}), Failure);
}

}  // namespace
}  // namespace korvalin
