#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "playlist/playlist_builder.h"
#include "playlist_test_support.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::CrLfLines;
using test::Entries;
using test::NamesIn;
using test::ReadBytes;
using test::RecordEvents;
using test::StatusEvent;
using test::TempDir;
using test::WriteBytes;

std::vector<std::string> Numbered(int count, const std::string& stem = "/music/") {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) entries.push_back(stem + "song" + std::to_string(i) + ".mp3");
    return entries;
}

void AddAll(PlaylistBuilder& playlist, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) playlist.AddFile(entry);
}

std::string AsLines(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const std::string& entry : entries) bytes += entry + "\r\n";
    return bytes;
}

TEST(PlaylistBuilder, StartsEmptyAndKeepsWhatIsSet) {
    PlaylistBuilder playlist;
    EXPECT_EQ(playlist.PlsPath(), "");
    EXPECT_EQ(playlist.PlsPrefix(), "");
    EXPECT_EQ(playlist.PlsMaxEntries(), 0);
    EXPECT_FALSE(playlist.PlsRandomize());
    EXPECT_EQ(playlist.EntryFileMask(), 0);
    EXPECT_EQ(playlist.EntryFileMaskPrefix(), "");
    EXPECT_FALSE(playlist.PlsPrefixDated());
    EXPECT_FALSE(playlist.NoSplits());
    EXPECT_FALSE(playlist.AllowRecycleDelete());
    EXPECT_EQ(playlist.GetFilesCount(), 0);
    EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 0);

    playlist.AddFile(" b.mp3 ");
    playlist.AddFile("a.mp3");
    playlist.AddFile(" b.mp3 ");
    EXPECT_EQ(playlist.GetFilesCount(), 3);
    EXPECT_EQ(playlist.GetFile(1), " b.mp3 ") << "entries are kept exactly as added";
    EXPECT_EQ(playlist.GetFile(3), " b.mp3 ");

    playlist.PlsMaxEntries(10);
    playlist.ClearAllFiles();
    EXPECT_EQ(playlist.GetFilesCount(), 0);
    EXPECT_EQ(playlist.PlsMaxEntries(), 10) << "clearing keeps the properties";
}

TEST(PlaylistBuilder, EntriesOutsideTheListAreOutOfRange) {
    PlaylistBuilder playlist;
    AddAll(playlist, {"a", "b"});
    for (const std::int64_t index : {0, -1, 3}) {
        SCOPED_TRACE(index);
        try {
            playlist.GetFile(index);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, errors::OutOfRange);
        }
    }
    std::vector<std::string> small(1);
    EXPECT_THROW(playlist.GetAllFiles(small), Failure);
    std::vector<std::string> large = {"x", "x", "keep"};
    EXPECT_EQ(playlist.GetAllFiles(large), 2);
    EXPECT_EQ(large, (std::vector<std::string>{"a", "b", "keep"}));
}

TEST(Save, SplitsIntoNumberedPlaylistsAndReportsEachOne) {
    TempDir dir;
    PlaylistBuilder playlist;
    std::vector<StatusEvent> events;
    RecordEvents(playlist, events);
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(10);
    const std::vector<std::string> entries = Numbered(25);
    AddAll(playlist, entries);
    playlist.Save();

    // Up to 9 playlists are numbered without leading zeros.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Mix1.m3u", "Mix2.m3u", "Mix3.m3u"}));
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), AsLines({entries.begin(), entries.begin() + 10}));
    EXPECT_EQ(ReadBytes(dir / "Mix2.m3u"), AsLines({entries.begin() + 10, entries.begin() + 20}));
    EXPECT_EQ(ReadBytes(dir / "Mix3.m3u"), AsLines({entries.begin() + 20, entries.end()}));
    const std::vector<StatusEvent> expected = {
        {0, 2, "Preparing to create playlists..."},
        {0, 1, "Creating playlists..."},
        {1, 3, "Creating playlists..."},
        {2, 3, "Creating playlists..."},
        {3, 3, "Creating playlists..."},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 3);
}

TEST(Save, NumberWidthFollowsThePlaylistCount) {
    struct Case {
        int playlists;
        std::vector<std::string> someNames;
    };
    const std::vector<Case> cases = {
        {9, {"Mix1.m3u", "Mix9.m3u"}},
        {10, {"Mix01.m3u", "Mix10.m3u"}},
        {1000, {"Mix00001.m3u", "Mix00999.m3u", "Mix01000.m3u"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playlists);
        TempDir dir;
        PlaylistBuilder playlist;
        playlist.PlsPath(dir.Path());
        playlist.PlsPrefix("Mix");
        playlist.PlsMaxEntries(1);
        AddAll(playlist, Numbered(c.playlists));
        playlist.Save();
        const std::vector<std::string> names = NamesIn(dir.Path());
        EXPECT_EQ(names.size(), static_cast<std::size_t>(c.playlists));
        for (const std::string& name : c.someNames) {
            EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name << " missing";
        }
        EXPECT_EQ(ReadBytes(dir / c.someNames.back()),
                  "/music/song" + std::to_string(c.playlists) + ".mp3\r\n");
        EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), c.playlists);
    }
}

TEST(Save, EmptyListWithoutSplitsWritesOneEmptyPlaylist) {
    TempDir dir;
    PlaylistBuilder playlist;
    std::vector<StatusEvent> events;
    RecordEvents(playlist, events);
    playlist.NoSplits(true);
    playlist.PlsPath(dir / "new/deeper");
    playlist.PlsPrefix("AllRock");
    WriteBytes(dir / "new/deeper/AllRock1.m3u", "old\r\n");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir / "new/deeper"),
              (std::vector<std::string>{"AllRock.m3u", "AllRock1.m3u"}))
        << "without splitting, numbered playlists stay";
    EXPECT_EQ(ReadBytes(dir / "new/deeper/AllRock.m3u"), "");
    EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 1);
    EXPECT_EQ(events.size(), 3u);
}

TEST(Save, EmptyListWithSplitsOnlyRemovesTheOldPlaylists) {
    TempDir dir;
    WriteBytes(dir / "Mix01.m3u", "old\r\n");
    PlaylistBuilder playlist;
    std::vector<StatusEvent> events;
    RecordEvents(playlist, events);
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(10);
    playlist.Save();
    EXPECT_TRUE(NamesIn(dir.Path()).empty());
    EXPECT_EQ(events, (std::vector<StatusEvent>{{0, 2, "Preparing to create playlists..."},
                                                {0, 1, "Creating playlists..."}}));
    EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 0);
}

TEST(Save, RemovesOnlyTheNumberedPlaylistsOfThePrefix) {
    struct Case {
        std::string prefix;
        std::vector<std::string> present;
        std::vector<std::string> remaining;  // besides the new prefix + "1.m3u"
    };
    const std::vector<Case> cases = {
        {"Mix",
         {"Mix01.m3u", "Mix7.m3u", "Mix.m3u", "MixOld.m3u", "Mix.Best01.m3u",
          "Mix04-03-05_1_01.m3u", "Mix02.txt", "Other01.m3u"},
         {"Mix.Best01.m3u", "Mix.m3u", "Mix02.txt", "Mix04-03-05_1_01.m3u", "MixOld.m3u",
          "Other01.m3u"}},
        {"Mix.A", {"Mix.AX1.m3u", "Mix.A02.m3u", "Mix01.m3u"}, {"Mix.AX1.m3u", "Mix01.m3u"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.prefix);
        TempDir dir;
        for (const std::string& name : c.present) WriteBytes(dir / name, "old\r\n");
        PlaylistBuilder playlist;
        playlist.PlsPath(dir.Path());
        playlist.PlsPrefix(c.prefix);
        playlist.PlsMaxEntries(10);
        playlist.AddFile("/music/new.mp3");
        playlist.Save();
        std::vector<std::string> expected = c.remaining;
        expected.push_back(c.prefix + "1.m3u");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamesIn(dir.Path()), expected);
        EXPECT_EQ(ReadBytes(dir / (c.prefix + "1.m3u")), "/music/new.mp3\r\n");
    }
}

TEST(Save, DatedPrefixTakesTheNextFreeRunNumber) {
    for (const bool noSplits : {false, true}) {
        SCOPED_TRACE(noSplits ? "one playlist" : "split");
        TempDir dir;
        WriteBytes(dir / "Mix04-03-05_1_01.m3u", "earlier run\r\n");
        WriteBytes(dir / "Mix04-03-04_2_01.m3u", "another day\r\n");
        PlaylistBuilder playlist;
        playlist.Today = [] { return std::chrono::year{2004} / std::chrono::March / 5; };
        playlist.PlsPath(dir.Path());
        playlist.PlsPrefix("Mix");
        playlist.PlsPrefixDated(true);
        playlist.PlsMaxEntries(10);
        playlist.NoSplits(noSplits);
        AddAll(playlist, Numbered(15));
        playlist.Save();
        EXPECT_EQ(playlist.PlsPrefix(), "Mix04-03-05_2_");
        std::vector<std::string> expected = {"Mix04-03-04_2_01.m3u", "Mix04-03-05_1_01.m3u"};
        if (noSplits) {
            expected.push_back("Mix04-03-05_2_.m3u");
        } else {
            expected.push_back("Mix04-03-05_2_1.m3u");
            expected.push_back("Mix04-03-05_2_2.m3u");
        }
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamesIn(dir.Path()), expected);
        EXPECT_EQ(ReadBytes(dir / "Mix04-03-05_1_01.m3u"), "earlier run\r\n");
    }
}

TEST(Save, ShuffledPlaylistsHoldEveryEntryOnce) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(7);
    playlist.PlsRandomize(true);
    const std::vector<std::string> entries = Numbered(50);
    AddAll(playlist, entries);
    playlist.Save();
    ASSERT_EQ(NamesIn(dir.Path()).size(), 8u);
    std::vector<std::string> written;
    for (int k = 1; k <= 8; ++k) {
        const std::vector<std::string> lines =
            CrLfLines(ReadBytes(dir / ("Mix" + std::to_string(k) + ".m3u")));
        EXPECT_EQ(lines.size(), k < 8 ? 7u : 1u) << "playlist " << k;
        written.insert(written.end(), lines.begin(), lines.end());
    }
    EXPECT_NE(written, entries) << "50 entries came out in their own order: not shuffled";
    std::sort(written.begin(), written.end());
    std::vector<std::string> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(written, sorted);

    PlaylistBuilder single;
    single.PlsPath(dir.Path());
    single.PlsPrefix("One");
    single.NoSplits(true);
    single.PlsRandomize(true);
    single.AddFile("/music/only.mp3");
    single.Save();
    EXPECT_EQ(ReadBytes(dir / "One.m3u"), "/music/only.mp3\r\n");
}

TEST(Save, EntryFileMaskCutsAndPrefixes) {
    struct Case {
        std::string entry;
        std::int32_t mask;
        std::string prefix;
        std::string line;
    };
    const std::vector<Case> cases = {
        {"C:\\Music\\a.mp3", 3, ".\\", ".\\Music\\a.mp3"},
        {"/srv/music/a.mp3", 4, ".", "./music/a.mp3"},
        {"/srv/music/a.mp3", 0, "", "/srv/music/a.mp3"},
        {"/srv/music/a.mp3", -2, "", "/srv/music/a.mp3"},
        {"/srv/music/a.mp3", 0, "http://host", "http://host/srv/music/a.mp3"},
        {"abc", 3, "", ""},
        {"/mé/ä.mp3", 4, "", "ä.mp3"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.entry << " mask " << c.mask);
        TempDir dir;
        PlaylistBuilder playlist;
        playlist.PlsPath(dir.Path());
        playlist.PlsPrefix("Mix");
        playlist.NoSplits(true);
        playlist.EntryFileMask(c.mask);
        playlist.EntryFileMaskPrefix(c.prefix);
        playlist.AddFile(c.entry);
        playlist.Save();
        EXPECT_EQ(ReadBytes(dir / "Mix.m3u"), c.line + "\r\n");
    }
}

TEST(Save, EntryShorterThanTheMaskFails) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(1);
    playlist.EntryFileMask(5);
    AddAll(playlist, {"/long/enough.mp3", "/a"});
    try {
        playlist.Save();
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::InvalidArgument);
    }
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), "/enough.mp3\r\n") << "playlists closed before stay";
    EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 1);
}

TEST(Save, WritesTheEntryBytesExactlyWithCrLfAfterEveryLine) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.NoSplits(true);
    const std::vector<std::string> entries = {"/music/Bj\xf6rk - J\xf3ga.mp3", "/music/ä ö.mp3",
                                              " spaced .mp3 ", "", "/music/tab\there.mp3"};
    AddAll(playlist, entries);
    playlist.Save();
    EXPECT_EQ(ReadBytes(dir / "Mix.m3u"),
              std::string("/music/Bj\xf6rk - J\xf3ga.mp3\r\n/music/ä ö.mp3\r\n"
                          " spaced .mp3 \r\n\r\n/music/tab\there.mp3\r\n"));
    EXPECT_TRUE(playlist.GetLastLeftOutEntries().empty());
}

TEST(Save, EntryHoldingALineBreakIsLeftOutAndListed) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(2);
    AddAll(playlist, {"/a.mp3", "/line\nbreak.mp3", "/b.mp3", "/carriage\rreturn.mp3", "/c.mp3"});
    playlist.Save();
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Mix1.m3u", "Mix2.m3u"}));
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), "/a.mp3\r\n/b.mp3\r\n");
    EXPECT_EQ(ReadBytes(dir / "Mix2.m3u"), "/c.mp3\r\n");
    EXPECT_EQ(playlist.GetLastLeftOutEntries(),
              (std::vector<std::string>{"/line\nbreak.mp3", "/carriage\rreturn.mp3"}));
    EXPECT_EQ(playlist.GetFilesCount(), 5) << "the list itself keeps every entry";
}

TEST(Save, FortyThousandEntriesAreWrittenWhole) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("All");
    playlist.NoSplits(true);
    const std::vector<std::string> entries = Numbered(40000);
    AddAll(playlist, entries);
    playlist.Save();
    EXPECT_EQ(ReadBytes(dir / "All.m3u"), AsLines(entries));

    playlist.NoSplits(false);
    playlist.PlsMaxEntries(39999);
    playlist.PlsRandomize(true);
    playlist.Save();
    const std::vector<std::string> first = CrLfLines(ReadBytes(dir / "All1.m3u"));
    const std::vector<std::string> second = CrLfLines(ReadBytes(dir / "All2.m3u"));
    EXPECT_EQ(first.size(), 39999u);
    EXPECT_EQ(second.size(), 1u);
    std::set<std::string> distinct(first.begin(), first.end());
    distinct.insert(second.begin(), second.end());
    EXPECT_EQ(distinct, std::set<std::string>(entries.begin(), entries.end()));
}

TEST(Save, SavingAgainRewritesInsteadOfAppending) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(2);
    AddAll(playlist, Numbered(3));
    playlist.Save();
    playlist.Save();
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), AsLines(Numbered(2)));
    EXPECT_EQ(ReadBytes(dir / "Mix2.m3u"), AsLines({"/music/song3.mp3"}));

    playlist.ClearAllFiles();
    playlist.AddFile("/x.mp3");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Mix1.m3u"})
        << "the old second playlist goes";
}

TEST(Save, SplittingWithoutAPositiveMaximumFailsBeforeRemovingAnythingAndCountsNothing) {
    struct Case {
        std::int64_t maximum;
        std::int32_t number;
    };
    for (const Case c : {Case{0, errors::DivisionByZero}, Case{-3, errors::InvalidArgument}}) {
        SCOPED_TRACE(c.maximum);
        TempDir dir;
        WriteBytes(dir / "Mix01.m3u", "old\r\n");
        PlaylistBuilder playlist;
        playlist.PlsPath(dir.Path());
        playlist.PlsPrefix("Mix");
        playlist.NoSplits(true);
        AddAll(playlist, Numbered(5));
        playlist.Save();
        ASSERT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 1);
        playlist.NoSplits(false);
        playlist.PlsMaxEntries(c.maximum);
        try {
            playlist.Save();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, c.number);
        }
        EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Mix.m3u", "Mix01.m3u"}));
        EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 0)
            << "the refused Save still counts the playlist of the one before";
    }
}

TEST(Save, FolderNameEndingInABlankIsThatFolder) {
    TempDir dir;
    WriteBytes(dir / "Rock/Mix01.m3u", "other folder\r\n");
    WriteBytes(dir / "Rock /Mix01.m3u", "old\r\n");
    PlaylistBuilder playlist;
    playlist.PlsPath(dir / "Rock ");
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(5);
    playlist.AddFile("a.mp3");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir / "Rock "), std::vector<std::string>{"Mix1.m3u"});
    EXPECT_EQ(ReadBytes(dir / "Rock /Mix1.m3u"), "a.mp3\r\n");
    EXPECT_EQ(NamesIn(dir / "Rock"), std::vector<std::string>{"Mix01.m3u"});
    WriteBytes(dir / "Rock /a.mp3", "a");
    EXPECT_FALSE(playlist.VerifyItems()) << "the entry lies in the folder with the blank";
}

TEST(Save, PlaylistThatCannotBeCreatedFails) {
    TempDir dir;
    WriteBytes(dir / "file", "not a folder");
    PlaylistBuilder playlist;
    playlist.PlsPath(dir / "file/sub");
    playlist.PlsPrefix("Mix");
    playlist.NoSplits(true);
    playlist.AddFile("/a.mp3");
    EXPECT_THROW(playlist.Save(), Failure);
    EXPECT_EQ(playlist.GetLastNumberOfPlaylistsCreated(), 0);
}

// GIO reads the user's data folder once and keeps it: the trash is pointed at
// a temporary folder before the first trash operation of this program. HOME
// moves along so that the playlists and the home folder share a device, which
// is when GIO uses the home trash.
class SaveToTrash : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempDir>();
        if (const char* old = std::getenv("HOME")) oldHome_ = old;
        if (const char* old = std::getenv("XDG_DATA_HOME")) oldDataHome_ = old;
        ::setenv("HOME", home_->Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*home_ / "data").c_str(), 1);
    }
    static void TearDownTestSuite() {
        oldHome_ ? ::setenv("HOME", oldHome_->c_str(), 1) : ::unsetenv("HOME");
        oldDataHome_ ? ::setenv("XDG_DATA_HOME", oldDataHome_->c_str(), 1)
                     : ::unsetenv("XDG_DATA_HOME");
        home_.reset();
    }
    void SetUp() override {
        ASSERT_EQ(std::string(g_get_user_data_dir()), *home_ / "data")
            << "GIO read its data folder before this test could point it elsewhere";
    }
    static std::string TrashFiles() { return *home_ / "data/Trash/files"; }

  private:
    static inline std::unique_ptr<TempDir> home_;
    static inline std::optional<std::string> oldHome_;
    static inline std::optional<std::string> oldDataHome_;
};

TEST_F(SaveToTrash, OldPlaylistsGoToTheTrashWhenAllowed) {
    TempDir dir;
    WriteBytes(dir / "Mix01.m3u", "old one\r\n");
    WriteBytes(dir / "Mix02.m3u", "old two\r\n");
    PlaylistBuilder playlist;
    playlist.PlsPath(dir.Path());
    playlist.PlsPrefix("Mix");
    playlist.PlsMaxEntries(10);
    playlist.AllowRecycleDelete(true);
    playlist.AddFile("/new.mp3");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Mix1.m3u"});
    EXPECT_EQ(NamesIn(TrashFiles()), (std::vector<std::string>{"Mix01.m3u", "Mix02.m3u"}));
    EXPECT_EQ(ReadBytes(TrashFiles() + "/Mix02.m3u"), "old two\r\n");
}

}  // namespace
}  // namespace korvalin
