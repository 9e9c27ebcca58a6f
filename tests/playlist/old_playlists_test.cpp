/*
 * Checks which files count as numbered playlists of a prefix, and how OldPlaylists tells on a
 * second look which of those it listed have gone.
 */
#include "playlist/old_playlists.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::TempDir;
using test::WriteBytes;

std::vector<std::string> Sorted(std::vector<std::string> names) {
    std::sort(names.begin(), names.end());
    return names;
}

TEST(OldPlaylists, TellsWhichNumberedPlaylistsOfThePrefixWentAndWhichStayed) {
    TempDir dir;
    for (const char* name :
         {"Mix1.m3u", "Mix02.m3u", "Mix3.m3u", "Mix.m3u", "MixOld.m3u", "Other1.m3u", "Mix4.txt"}) {
        WriteBytes(dir / name, "x\r\n");
    }
    // Left out are the name without a number, the one with letters instead, the other prefix and
    // the other extension. Leading zeros do not matter.
    EXPECT_EQ(Sorted(NumberedPlaylistsIn(dir.Path(), "Mix")),
              (std::vector<std::string>{"Mix02.m3u", "Mix1.m3u", "Mix3.m3u"}));
    EXPECT_TRUE(NumberedPlaylistsIn(dir.Path(), "Rock").empty());

    // The listing is made here, so this has to come before the removals. LookAgain then finds two
    // of the three listed playlists gone.
    OldPlaylists old(dir.Path(), "Mix");
    std::filesystem::remove(test::FsPath(dir / "Mix1.m3u"));
    std::filesystem::remove(test::FsPath(dir / "Mix3.m3u"));
    // Another playlist of the prefix, made after the listing, is no old one.
    WriteBytes(dir / "Mix5.m3u", "x\r\n");
    old.LookAgain();
    EXPECT_EQ(old.Trashed(), 2);
    EXPECT_EQ(old.Stayed(), (std::vector<std::string>{dir / "Mix02.m3u"}));
}

}  // namespace
}  // namespace korvalin
