/*
 * Checks the order in which a playlist lists its files, the masks that select files by name, and
 * the folder search that uses both. Ordering and matching run on plain strings from tables; the
 * search runs on a real tree in a temporary folder, with a callback gathering the folders it
 * reports.
 */
#include "playlist/playlist_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "playlist/name_masks.h"
#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::NativePath;

std::vector<std::string> Native(std::vector<std::string> paths) {
    for (std::string& path : paths) path = NativePath(path);
    return paths;
}

// A plain sort of the paths would put "/r/Sub/a" before "/r/b" and "/r/Sub-x"
// before "/r/Sub": the playlist goes folder by folder instead.
TEST(InPlaylistOrder, AFoldersOwnFilesInNameOrderThenEachSubfolderInTurn) {
    // Names compare byte by byte: capitals come before small letters, and a blank (0x20) sorts
    // before "-" (0x2D), which sorts before "." (0x2E).
    const struct {
        std::vector<std::string> paths;
        std::vector<std::string> ordered;
    } cases[] = {
        {{"/r/z.mp3", "/r/Sub/a.mp3", "/r/b.mp3"}, {"/r/b.mp3", "/r/z.mp3", "/r/Sub/a.mp3"}},
        {{"/r/Sub-x/a.mp3", "/r/Sub/Deeper/x.mp3", "/r/Sub/b.mp3", "/r/Two/y.mp3"},
         {"/r/Sub/b.mp3", "/r/Sub/Deeper/x.mp3", "/r/Sub-x/a.mp3", "/r/Two/y.mp3"}},
        {{"/r/b.mp3", "/r/a.mp3", "/r/B.mp3", "/r/A.MP3"},
         {"/r/A.MP3", "/r/B.mp3", "/r/a.mp3", "/r/b.mp3"}},
        {{"/r/a b.mp3", "/r/a.mp3", "/r/a-b.mp3"}, {"/r/a b.mp3", "/r/a-b.mp3", "/r/a.mp3"}},
        {{}, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::PrintToString(c.paths));
        EXPECT_EQ(InPlaylistOrder(Native(c.paths)), Native(c.ordered));
    }
}

TEST(NameMasks, AnyOfTheCommaSeparatedMasksMatchesIgnoringCase) {
    // A mask has to cover the whole name, so "*.mp3" refuses "song.mp3.txt" and "?" stands for
    // exactly one character. Ignoring case reaches beyond ASCII, as "Ä*" against "äpfel.mp3"
    // shows.
    const struct {
        const char* masks;
        const char* name;
        bool matches;
    } cases[] = {
        {"*.mp3", "Song.MP3", true},      {"*.MP3", "song.mp3", true},
        {"*.mp3", "song.mp3.txt", false}, {"*.ogg,*.mp3", "a.mp3", true},
        {"*.ogg, *.mp3", "a.mp3", false},  // a blank is part of the mask
        {",,*.mp3,", "a.mp3", true},      {"?.txt", "ab.txt", false},
        {"[xy].*", "Y.mp3", true},        {"Ä*", "äpfel.mp3", true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.masks) + " against " + c.name);
        EXPECT_EQ(NameMasks(c.masks).Match(c.name), c.matches);
    }
    // Empty pieces between commas are not masks, so a text of commas alone is as empty as no text.
    EXPECT_TRUE(NameMasks("").Empty());
    EXPECT_TRUE(NameMasks(",,").Empty());
    EXPECT_FALSE(NameMasks("*").Empty());
    // A reversed range such as [z-a] already fails in the constructor, even beside a valid mask,
    // and not later in Match.
    EXPECT_THROW(NameMasks("*.mp3,[z-a]"), Failure);
}

TEST(FindPlaylistFiles, TakesTheMatchingFilesOfTheTreeInPlaylistOrder) {
    test::TempDir dir;
    for (const char* name : {"b.mp3", "A.MP3", "notes.txt", "Sub/a.mp3", "Sub/Deeper/x.mp3"}) {
        test::WriteBytes(dir / NativePath(name), "audio");
    }
    std::vector<std::string> unlisted;
    const auto onUnlisted = [&](const std::string& folder, const ErrorRecord&) {
        unlisted.push_back(folder);
    };

    EXPECT_EQ(FindPlaylistFiles(dir.Path(), false, NameMasks("*.mp3"), onUnlisted),
              (std::vector<std::string>{dir / "A.MP3", dir / "b.mp3"}));
    EXPECT_EQ(FindPlaylistFiles(dir.Path(), true, NameMasks("*.mp3"), onUnlisted),
              (std::vector<std::string>{dir / "A.MP3", dir / "b.mp3", dir / NativePath("Sub/a.mp3"),
                                        dir / NativePath("Sub/Deeper/x.mp3")}));
    // Masks see the bare file name and not its path: "x*" finds x.mp3 two folders down.
    EXPECT_EQ(FindPlaylistFiles(dir.Path(), true, NameMasks("*.txt,x*"), onUnlisted),
              (std::vector<std::string>{dir / "notes.txt", dir / NativePath("Sub/Deeper/x.mp3")}));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(unlisted.empty()) << unlisted.front();
}

}  // namespace
}  // namespace korvalin
