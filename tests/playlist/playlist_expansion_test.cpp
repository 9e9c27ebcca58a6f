/*
 * Checks the tidying of a comma-separated list of file types and the replacement of folders and
 * nested playlists by the files they hold. The expansion case builds a small tree on disk and
 * compares the resulting text, the expanded entries and the entry count.
 */
#include "playlist/playlist_expansion.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::NativePath;
using test::TempDir;
using test::WriteBytes;

TEST(CleanTypes, TrimsEachTypeAndDropsItsDot) {
    // Only one leading dot goes, so "..mp3" becomes ".mp3"; inner dots and letter case stay, and
    // pieces left empty vanish with their commas.
    const std::pair<const char*, const char*> cases[] = {
        {"mp3", "mp3"}, {".MP3, ogg", "MP3,ogg"}, {" mp3 ,, .wav,", "mp3,wav"}, {"", ""},
        {" , . ,", ""}, {"..mp3", ".mp3"},        {"tar.gz", "tar.gz"},
    };
    for (const auto& [types, clean] : cases) {
        SCOPED_TRACE(testing::PrintToString(types));
        EXPECT_EQ(CleanTypes(types), clean);
    }
}

TEST(ExpandPlaylistLines, ReplacesFoldersAndPlaylistsByTheirFilesOfTheTypes) {
    TempDir dir;
    for (const char* name : {"Album/2.mp3", "Album/1.mp3", "Album/cover.jpg", "x.mp3"}) {
        WriteBytes(dir / NativePath(name), "audio");
    }
    WriteBytes(dir / "inner.m3u", "x.mp3\r\nnotes.txt\r\n");

    const PlaylistExpansion expansion =
        ExpandPlaylistLines({"#EXTM3U", "#EXTINF:1,Album", "Album", "inner.m3u",
                             "http://radio.example/a.m3u", "#EXTINF:2,Song", "song.mp3", "gone"},
                            dir.Path(), "mp3");
    // "#EXTINF:1,Album" goes with the entry it described, while "#EXTINF:2,Song" stays because
    // song.mp3 is passed through. The radio address is kept unopened although it ends in .m3u.
    EXPECT_EQ(expansion.Text, "#EXTM3U\r\n" + dir / NativePath("Album/1.mp3") + "\r\n" +
                                  dir / NativePath("Album/2.mp3") + "\r\n" + dir / "x.mp3" +
                                  "\r\nhttp://radio.example/a.m3u\r\n#EXTINF:2,Song\r\n"
                                  "song.mp3\r\ngone\r\n");
    ASSERT_EQ(expansion.Expanded.size(), 2u);
    EXPECT_EQ(expansion.Expanded[0].Entry, "Album");
    EXPECT_EQ(expansion.Expanded[0].Files, 2u);
    EXPECT_EQ(expansion.Expanded[1].Entry, "inner.m3u");
    EXPECT_EQ(expansion.Expanded[1].Files, 1u);
    // Lines starting with "#" do not count: two files from Album, x.mp3, the address, song.mp3 and
    // gone make six.
    EXPECT_EQ(expansion.Entries, 6);

    const PlaylistExpansion nothing = ExpandPlaylistLines({"x.mp3", "gone"}, dir.Path(), "mp3");
    EXPECT_TRUE(nothing.Expanded.empty());
    EXPECT_EQ(nothing.Text, "x.mp3\r\ngone\r\n");
    EXPECT_EQ(nothing.Entries, 2);
}

}  // namespace
}  // namespace korvalin
