// Playlist folders with what only POSIX names have: links, and a folder
// whose name ends in a blank (which Windows takes off).
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "playlist/playlist_builder.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NamesIn;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(CopyPlaylists, CopiesNoLinkAndWritesNoneThroughOne) {
    TempDir dir;
    WriteBytes(dir / "source/Mix1.m3u", "one\r\n");
    WriteBytes(dir / "secret", "private");
    fs::create_symlink(dir / "secret", dir / "source/Mix2.m3u");
    PlaylistBuilder playlist;
    playlist.Folder(dir / "source");
    playlist.Prefix("Mix");
    EXPECT_EQ(playlist.CopyPlaylists(dir / "target"), std::vector<std::string>{"Mix1.m3u"});
    EXPECT_EQ(NamesIn(dir / "target"), std::vector<std::string>{"Mix1.m3u"});

    // A link that takes the place of a removed playlist while the copy goes
    // on stays a link, and what it leads to stays as it is.
    WriteBytes(dir / "kept", "kept");
    playlist.WorkStatus = [&](std::int64_t, std::int64_t, const std::string&) {
        fs::create_symlink(dir / "kept", dir / "target/Mix1.m3u");
    };
    EXPECT_THROW(playlist.CopyPlaylists(dir / "target"), Failure);
    EXPECT_EQ(ReadBytes(dir / "kept"), "kept");
    EXPECT_TRUE(fs::is_symlink(dir / "target/Mix1.m3u"));
}

TEST(Save, FolderNameEndingInABlankIsThatFolder) {
    TempDir dir;
    WriteBytes(dir / "Rock/Mix01.m3u", "other folder\r\n");
    WriteBytes(dir / "Rock /Mix01.m3u", "old\r\n");
    PlaylistBuilder playlist;
    playlist.Folder(dir / "Rock ");
    playlist.Prefix("Mix");
    playlist.MaxEntries(5);
    playlist.Add("a.mp3");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir / "Rock "), std::vector<std::string>{"Mix1.m3u"});
    EXPECT_EQ(ReadBytes(dir / "Rock /Mix1.m3u"), "a.mp3\r\n");
    EXPECT_EQ(NamesIn(dir / "Rock"), std::vector<std::string>{"Mix01.m3u"});
    WriteBytes(dir / "Rock /a.mp3", "a");
    EXPECT_FALSE(playlist.DropMissing()) << "the entry lies in the folder with the blank";
}

}  // namespace
}  // namespace korvalin
