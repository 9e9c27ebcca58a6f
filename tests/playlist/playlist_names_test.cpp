/*
 * Checks the string rules behind playlist names: building a numbered file name, recognising one
 * again, dating a prefix, resolving an entry against its playlist's folder, and judging or
 * choosing a name. The tests work on strings and dates alone and touch no files. Formatting and
 * recognition belong together, since a number written after a prefix has to read as a number
 * again.
 */
#include "playlist/playlist_names.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "playlist/playlist_entry.h"

namespace korvalin {
namespace {

TEST(FormatPlaylistNumber, WidthFollowsTheNumberOfPlaylists) {
    struct Case {
        std::int64_t k, count;
        const char* text;
    };
    // Up to 999 playlists the width is the digit count of the total, so 3 of 10 gives "03". From
    // 1000 on it is at least five, so 3 of 1000 gives "00003"; a longer number is written in full
    // and not cut.
    const std::vector<Case> cases = {
        {3, 1, "3"},        {3, 9, "3"},           {9, 9, "9"},         {3, 10, "03"},
        {10, 10, "10"},     {3, 99, "03"},         {3, 100, "003"},     {999, 999, "999"},
        {3, 1000, "00003"}, {1000, 1000, "01000"}, {3, 40000, "00003"}, {123456, 200000, "123456"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.k << " of " << c.count);
        EXPECT_EQ(FormatPlaylistNumber(c.k, c.count), c.text);
    }
}

// `path` with "/" written as the system's own separator.
std::string Native(std::string path) {
    for (char& c : path) {
        if (c == '/') c = NativeStyle.Separator;
    }
    return path;
}

TEST(PlaylistFileName, FolderWithOneSeparatorThenPrefixNumberAndExtension) {
    EXPECT_EQ(PlaylistFileName(Native("/music/Rock"), "Mix", "03"),
              Native("/music/Rock/Mix03.m3u"));
    // The separator already at the end of the folder is not doubled, and an empty number leaves
    // just prefix and extension.
    EXPECT_EQ(PlaylistFileName(Native("/music/Rock/"), "Mix", ""), Native("/music/Rock/Mix.m3u"));
    // Blanks belong to folder names.
    EXPECT_EQ(PlaylistFileName(Native("/music/Rock "), "Mix", "1"),
              Native("/music/Rock /Mix1.m3u"));
    // No folder: the playlist lands in the root folder.
    EXPECT_EQ(PlaylistFileName("", "AllRock", ""), Native("/AllRock.m3u"));
}

TEST(ReadsAsNumber, DigitsWithSignPointAndBlanks) {
    // At least one digit is needed, with at most one sign in front and one point at any place.
    // Blanks may surround the number but not split it, so " 12 " passes and "1 2" does not.
    for (const char* number : {"1", "07", "00012", " 12 ", "+3", "-2", "2.5", ".5", "5."}) {
        EXPECT_TRUE(ReadsAsNumber(number)) << '"' << number << '"';
    }
    for (const char* text :
         {"", " ", "X1", "1X", ".Best01", "1.2.3", "+", ".", "04-03-05_1_01", "1 2", "_1"}) {
        EXPECT_FALSE(ReadsAsNumber(text)) << '"' << text << '"';
    }
}

TEST(IsNumberedPlaylist, PrefixThenNumberThenExtension) {
    struct Case {
        const char* name;
        const char* prefix;
        bool numbered;
    };
    // Everything between the prefix and ".m3u" has to read as a number. "Mix04-03-05_2_01.m3u"
    // therefore belongs to the prefix "Mix04-03-05_2_", which leaves "01", but a plain "Mix" would
    // leave a date and underscores. Prefix and extension are compared with case, and an empty
    // prefix accepts "01.m3u".
    const std::vector<Case> cases = {
        {"Mix01.m3u", "Mix", true},
        {"Mix7.m3u", "Mix", true},
        {"Mix.m3u", "Mix", false},
        {"MixOld.m3u", "Mix", false},
        {"Mix.Best01.m3u", "Mix", false},
        {"Mix04-03-05_1_01.m3u", "Mix", false},
        {"Mix.AX1.m3u", "Mix.A", false},
        {"Mix.A02.m3u", "Mix.A", true},
        {"Mix01.txt", "Mix", false},
        {"Mix01.M3U", "Mix", false},
        {"mix01.m3u", "Mix", false},
        {"Other01.m3u", "Mix", false},
        {"Mix04-03-05_2_01.m3u", "Mix04-03-05_2_", true},
        {"01.m3u", "", true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.name << " with prefix " << c.prefix);
        EXPECT_EQ(IsNumberedPlaylist(c.name, c.prefix), c.numbered);
    }
}

// Only the last two digits of the year are kept, so 2100 gives "00" and dates a century apart
// share a prefix.
TEST(DatedPrefixDate, TwoDigitYearMonthAndDay) {
    using namespace std::chrono;
    EXPECT_EQ(DatedPrefixDate(year{2004} / March / 5), "04-03-05");
    EXPECT_EQ(DatedPrefixDate(year{1999} / December / 31), "99-12-31");
    EXPECT_EQ(DatedPrefixDate(year{2100} / January / 10), "00-01-10");
}

TEST(ResolvePlaylistEntry, RelativeEntriesJoinThePlaylistFolder) {
    struct Case {
        const char* entry;
        const char* folder;
        PathStyle style;
        const char* resolved;
    };
    // The style is passed in, so both path styles are checked on every system. A drive letter or a
    // double backslash marks an entry as complete, even "D:y.wav", but a single leading backslash
    // is joined to the folder without doubling the separator. ".." is left in the path unresolved.
    const std::vector<Case> cases = {
        {"/music/a.mp3", "/lists", PosixStyle, "/music/a.mp3"},
        {"music/a.mp3", "/lists", PosixStyle, "/lists/music/a.mp3"},
        {"a.mp3", "/lists/", PosixStyle, "/lists/a.mp3"},
        {"../a.mp3", "/lists", PosixStyle, "/lists/../a.mp3"},
        {"a.mp3", "/", PosixStyle, "/a.mp3"},
        {"a.mp3", "/lists/Rock ", PosixStyle, "/lists/Rock /a.mp3"},
        {"a.mp3", "", PosixStyle, "a.mp3"},
        {"C:\\Music\\a.mp3", "C:\\Lists", WindowsStyle, "C:\\Music\\a.mp3"},
        {"D:y.wav", "C:\\Lists", WindowsStyle, "D:y.wav"},
        {"\\\\server\\share\\a.mp3", "C:\\Lists", WindowsStyle, "\\\\server\\share\\a.mp3"},
        {"Music\\a.mp3", "C:\\Lists", WindowsStyle, "C:\\Lists\\Music\\a.mp3"},
        {"\\Music\\a.mp3", "C:\\Lists", WindowsStyle, "C:\\Lists\\Music\\a.mp3"},
        {"x.mp3", "C:\\Lists", WindowsStyle, "C:\\Lists\\x.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " in " << c.folder);
        EXPECT_EQ(ResolvePlaylistEntry(c.entry, c.folder, c.style), c.resolved);
    }
}

TEST(PlaylistNameProblem, SaysWhyANameCannotNamePlaylistsInAFolder) {
    // An empty problem means that the name is accepted. Only exactly "." and ".." are refused as
    // dots; "..." and a trailing point pass, as do blanks around a name.
    const std::pair<const char*, const char*> cases[] = {
        {"Mix", ""},
        {" Mix ", ""},
        {"...", ""},
        {"Mix 1.", ""},
        {"", "a playlist name cannot be blank"},
        {"  ", "a playlist name cannot be blank"},
        {"Rock/Mix", "a playlist name cannot hold a \"/\""},
        {"/", "a playlist name cannot hold a \"/\""},
        {".", "a playlist name cannot be \".\" or \"..\""},
        {"..", "a playlist name cannot be \".\" or \"..\""},
    };
    for (const auto& [name, problem] : cases) {
        SCOPED_TRACE(testing::PrintToString(name));
        EXPECT_EQ(PlaylistNameProblem(name), problem);
    }
}

TEST(DefaultPlaylistName, TheFoldersOwnNameAsSpelledAndPlaylistForTheRoot) {
    // The last part of the path is taken with its trailing blank; the root has no such part, hence
    // the fixed word.
    EXPECT_EQ(DefaultPlaylistName(Native("/music/Rock")), "Rock");
    EXPECT_EQ(DefaultPlaylistName(Native("/music/Rock ")), "Rock ");
    EXPECT_EQ(DefaultPlaylistName(Native("/")), "playlist");
}

}  // namespace
}  // namespace korvalin
