/*
 * Checks what PlaylistBuilder writes when its list is saved. A test sets the folder, the prefix
 * and either a maximum per playlist or the switch for a single one, adds entries and calls Save.
 * When splitting, Save clears the prefix's old numbered playlists and writes new ones. Results are
 * read from the names and bytes in a temporary folder, from the recorded status events, and from
 * the builder's count of playlists and its left-out entries. Saving leaves the list as it is, so a
 * builder can be saved again.
 */
#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "base/error.h"
#include "playlist/playlist_builder.h"
#include "playlist_test_support.h"
#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::CrLfLines;
using test::NamesIn;
using test::NativePath;
using test::ReadBytes;
using test::RecordEvents;
using test::StatusEvent;
using test::TempDir;
using test::WriteBytes;

// Numbers carry no leading zeros, so from ten entries on the list order is not the sorted order:
// song10 sorts before song2.
std::vector<std::string> Numbered(int count, const std::string& stem = "/music/") {
    std::vector<std::string> entries;
    for (int i = 1; i <= count; ++i) entries.push_back(stem + "song" + std::to_string(i) + ".mp3");
    return entries;
}

void AddAll(PlaylistBuilder& playlist, const std::vector<std::string>& entries) {
    for (const std::string& entry : entries) playlist.Add(entry);
}

// The bytes a playlist of these entries must hold: CR LF also follows the last one, and no entries
// give no bytes.
std::string AsLines(const std::vector<std::string>& entries) {
    std::string bytes;
    for (const std::string& entry : entries) bytes += entry + "\r\n";
    return bytes;
}

TEST(PlaylistBuilder, StartsEmptyAndKeepsWhatIsSet) {
    PlaylistBuilder playlist;
    EXPECT_EQ(playlist.Folder(), "");
    EXPECT_EQ(playlist.Prefix(), "");
    EXPECT_EQ(playlist.MaxEntries(), 0);
    EXPECT_FALSE(playlist.Shuffled());
    EXPECT_EQ(playlist.CutLength(), 0);
    EXPECT_EQ(playlist.EntryPrefix(), "");
    EXPECT_FALSE(playlist.DatedPrefix());
    EXPECT_FALSE(playlist.SinglePlaylist());
    EXPECT_FALSE(playlist.TrashOldPlaylists());
    EXPECT_EQ(playlist.Count(), 0u);
    EXPECT_EQ(playlist.PlaylistsWritten(), 0);

    playlist.Add(" b.mp3 ");
    playlist.Add("a.mp3");
    // The same entry again, blanks included: the list neither trims nor drops repeats.
    playlist.Add(" b.mp3 ");
    EXPECT_EQ(playlist.Count(), 3u);
    EXPECT_EQ(playlist.Entry(0), " b.mp3 ") << "entries are kept exactly as added";
    EXPECT_EQ(playlist.Entry(2), " b.mp3 ");

    playlist.MaxEntries(10);
    playlist.Clear();
    EXPECT_EQ(playlist.Count(), 0u);
    EXPECT_EQ(playlist.MaxEntries(), 10) << "clearing keeps the properties";
}

TEST(PlaylistBuilder, EntriesOutsideTheListAreOutOfRange) {
    PlaylistBuilder playlist;
    AddAll(playlist, {"a", "b"});
    // Valid indexes are 0 and 1. SIZE_MAX is what -1 turns into as an unsigned index; a bounds
    // check that adds one to the index would wrap to 0 and let it pass.
    for (const std::size_t index : {std::size_t{2}, std::size_t{3}, SIZE_MAX}) {
        SCOPED_TRACE(index);
        // Caught by hand instead of with EXPECT_THROW, because the error number matters as well.
        try {
            playlist.Entry(index);
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, errors::OutOfRange);
        }
    }
    EXPECT_EQ(playlist.Entries(), (std::vector<std::string>{"a", "b"}));
}

TEST(Save, SplitsIntoNumberedPlaylistsAndReportsEachOne) {
    TempDir dir;
    PlaylistBuilder playlist;
    std::vector<StatusEvent> events;
    RecordEvents(playlist, events);
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.MaxEntries(10);
    const std::vector<std::string> entries = Numbered(25);
    AddAll(playlist, entries);
    playlist.Save();

    // Up to 9 playlists are numbered without leading zeros.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Mix1.m3u", "Mix2.m3u", "Mix3.m3u"}));
    // 25 entries at 10 each: two full playlists and a last one with the remaining five, all in
    // list order.
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), AsLines({entries.begin(), entries.begin() + 10}));
    EXPECT_EQ(ReadBytes(dir / "Mix2.m3u"), AsLines({entries.begin() + 10, entries.begin() + 20}));
    EXPECT_EQ(ReadBytes(dir / "Mix3.m3u"), AsLines({entries.begin() + 20, entries.end()}));
    // The first two events come before any playlist is written, and then one follows for each
    // playlist, with its number out of 3.
    const std::vector<StatusEvent> expected = {
        {0, 2, "Preparing to create playlists..."},
        {0, 1, "Creating playlists..."},
        {1, 3, "Creating playlists..."},
        {2, 3, "Creating playlists..."},
        {3, 3, "Creating playlists..."},
    };
    EXPECT_EQ(events, expected);
    EXPECT_EQ(playlist.PlaylistsWritten(), 3);
}

TEST(Save, NumberWidthFollowsThePlaylistCount) {
    struct Case {
        int playlists;
        std::vector<std::string> someNames;
    };
    // The width comes from the number of playlists, not from each one's own number, so all names
    // of a run are equally long and sort in order. It does not simply follow the digits of the
    // count: 1000 playlists get five digits.
    const std::vector<Case> cases = {
        {9, {"Mix1.m3u", "Mix9.m3u"}},
        {10, {"Mix01.m3u", "Mix10.m3u"}},
        {1000, {"Mix00001.m3u", "Mix00999.m3u", "Mix01000.m3u"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.playlists);
        TempDir dir;
        PlaylistBuilder playlist;
        playlist.Folder(dir.Path());
        playlist.Prefix("Mix");
        // One entry per playlist makes the number of entries the number of playlists.
        playlist.MaxEntries(1);
        AddAll(playlist, Numbered(c.playlists));
        playlist.Save();
        const std::vector<std::string> names = NamesIn(dir.Path());
        EXPECT_EQ(names.size(), static_cast<std::size_t>(c.playlists));
        for (const std::string& name : c.someNames) {
            // The binary search relies on NamesIn giving the names sorted.
            EXPECT_TRUE(std::binary_search(names.begin(), names.end(), name)) << name << " missing";
        }
        // The last name listed in each case is the last playlist, so it must hold the last entry.
        EXPECT_EQ(ReadBytes(dir / c.someNames.back()),
                  "/music/song" + std::to_string(c.playlists) + ".mp3\r\n");
        EXPECT_EQ(playlist.PlaylistsWritten(), c.playlists);
    }
}

TEST(Save, EmptyListWithoutSplitsWritesOneEmptyPlaylist) {
    TempDir dir;
    PlaylistBuilder playlist;
    std::vector<StatusEvent> events;
    RecordEvents(playlist, events);
    // MaxEntries stays at 0 here, which is refused when splitting but does not matter for a single
    // playlist.
    playlist.SinglePlaylist(true);
    playlist.Folder(dir / NativePath("new/deeper"));
    playlist.Prefix("AllRock");
    WriteBytes(dir / NativePath("new/deeper/AllRock1.m3u"), "old\r\n");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir / NativePath("new/deeper")),
              (std::vector<std::string>{"AllRock.m3u", "AllRock1.m3u"}))
        << "without splitting, numbered playlists stay";
    EXPECT_EQ(ReadBytes(dir / NativePath("new/deeper/AllRock.m3u")), "");
    EXPECT_EQ(playlist.PlaylistsWritten(), 1);
    // The two events before writing and one for the single playlist.
    EXPECT_EQ(events.size(), 3u);
}

TEST(Save, EmptyListWithSplitsOnlyRemovesTheOldPlaylists) {
    TempDir dir;
    WriteBytes(dir / "Mix01.m3u", "old\r\n");
    PlaylistBuilder playlist;
    std::vector<StatusEvent> events;
    RecordEvents(playlist, events);
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.MaxEntries(10);
    playlist.Save();
    EXPECT_TRUE(NamesIn(dir.Path()).empty());
    // No entries split into no playlists, so the events stop after the two that come before
    // writing.
    EXPECT_EQ(events, (std::vector<StatusEvent>{{0, 2, "Preparing to create playlists..."},
                                                {0, 1, "Creating playlists..."}}));
    EXPECT_EQ(playlist.PlaylistsWritten(), 0);
}

TEST(Save, RemovesOnlyTheNumberedPlaylistsOfThePrefix) {
    struct Case {
        std::string prefix;
        std::vector<std::string> present;
        std::vector<std::string> remaining;  // besides the new prefix + "1.m3u"
    };
    // Only digits may stand between the prefix and .m3u, so Mix04-03-05_1_01.m3u stays although a
    // digit follows Mix. A dot in the prefix is an ordinary character: Mix.A02 goes, while Mix.AX1
    // and Mix01 stay.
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
        playlist.Folder(dir.Path());
        playlist.Prefix(c.prefix);
        playlist.MaxEntries(10);
        playlist.Add("/music/new.mp3");
        playlist.Save();
        std::vector<std::string> expected = c.remaining;
        expected.push_back(c.prefix + "1.m3u");
        std::sort(expected.begin(), expected.end());
        EXPECT_EQ(NamesIn(dir.Path()), expected);
        EXPECT_EQ(ReadBytes(dir / (c.prefix + "1.m3u")), "/music/new.mp3\r\n");
    }
}

TEST(Save, DatedPrefixTakesTheNextFreeRunNumber) {
    for (const bool single : {false, true}) {
        SCOPED_TRACE(single ? "one playlist" : "split");
        TempDir dir;
        // Run 1 of the day is taken, so this run must become 2. The file of the day before has run
        // number 2 and must not push it to 3.
        WriteBytes(dir / "Mix04-03-05_1_01.m3u", "earlier run\r\n");
        WriteBytes(dir / "Mix04-03-04_2_01.m3u", "another day\r\n");
        PlaylistBuilder playlist;
        // A fixed date keeps the expected names independent of the clock; it appears in them as
        // 04-03-05, year first.
        playlist.Today = [] { return std::chrono::year{2004} / std::chrono::March / 5; };
        playlist.Folder(dir.Path());
        playlist.Prefix("Mix");
        playlist.DatedPrefix(true);
        playlist.MaxEntries(10);
        playlist.SinglePlaylist(single);
        AddAll(playlist, Numbered(15));
        playlist.Save();
        // Save puts the date and the run number into the prefix itself, so the caller can read the
        // name that was used.
        EXPECT_EQ(playlist.Prefix(), "Mix04-03-05_2_");
        std::vector<std::string> expected = {"Mix04-03-04_2_01.m3u", "Mix04-03-05_1_01.m3u"};
        if (single) {
            // A single playlist gets no number, so its name ends in the underscore. Split, 15
            // entries at 10 each give two playlists with one-digit numbers, whatever width the
            // earlier run had.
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
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.MaxEntries(7);
    playlist.Shuffled(true);
    int yields = 0;
    // Counts the yields made while numbers are drawn, which shows that the builder hands its own
    // hooks to the shuffle.
    playlist.UserInterface.PumpMessages = [&yields] { ++yields; };
    const std::vector<std::string> entries = Numbered(50);
    AddAll(playlist, entries);
    playlist.Save();
    EXPECT_GT(yields, 0) << "the shuffle did not yield through the playlist's hooks";
    // 50 entries at 7 each are seven full playlists and one with a single entry. The assertion is
    // fatal because the loop reads all eight files.
    ASSERT_EQ(NamesIn(dir.Path()).size(), 8u);
    std::vector<std::string> written;
    for (int k = 1; k <= 8; ++k) {
        const std::vector<std::string> lines =
            CrLfLines(ReadBytes(dir / ("Mix" + std::to_string(k) + ".m3u")));
        EXPECT_EQ(lines.size(), k < 8 ? 7u : 1u) << "playlist " << k;
        written.insert(written.end(), lines.begin(), lines.end());
    }
    // Has to come before the sorting below, which destroys the order as written.
    EXPECT_NE(written, entries) << "50 entries came out in their own order: not shuffled";
    // Both sides are sorted before comparing, so an entry that was lost or written twice shows up
    // as a difference.
    std::sort(written.begin(), written.end());
    std::vector<std::string> sorted = entries;
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(written, sorted);

    // Shuffling a list of one entry must still write that entry.
    PlaylistBuilder single;
    single.Folder(dir.Path());
    single.Prefix("One");
    single.SinglePlaylist(true);
    single.Shuffled(true);
    single.Add("/music/only.mp3");
    single.Save();
    EXPECT_EQ(ReadBytes(dir / "One.m3u"), "/music/only.mp3\r\n");
}

TEST(Save, CutLengthAndEntryPrefixRewriteEachEntry) {
    struct Case {
        std::string entry;
        std::int32_t cut;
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
        SCOPED_TRACE(testing::Message() << c.entry << " cut " << c.cut);
        TempDir dir;
        PlaylistBuilder playlist;
        playlist.Folder(dir.Path());
        playlist.Prefix("Mix");
        playlist.SinglePlaylist(true);
        playlist.CutLength(c.cut);
        playlist.EntryPrefix(c.prefix);
        playlist.Add(c.entry);
        playlist.Save();
        EXPECT_EQ(ReadBytes(dir / "Mix.m3u"), c.line + "\r\n");
    }
}

TEST(Save, EntryShorterThanTheCutLengthFails) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.MaxEntries(1);
    playlist.CutLength(5);
    // With one entry per playlist, Mix1 is finished before the second entry, 2 characters long
    // against a cut of 5, makes Save fail.
    AddAll(playlist, {"/long/enough.mp3", "/a"});
    try {
        playlist.Save();
        FAIL() << "no failure";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::InvalidArgument);
    }
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), "/enough.mp3\r\n") << "playlists closed before stay";
    // Counts the playlists finished before the failure.
    EXPECT_EQ(playlist.PlaylistsWritten(), 1);
}

TEST(Save, WritesTheEntryBytesExactlyWithCrLfAfterEveryLine) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.SinglePlaylist(true);
    // The \xf6 and \xf3 are single bytes that are not valid UTF-8, next to entries that are. Each
    // must reach the file unchanged, without any conversion.
    const std::vector<std::string> entries = {"/music/Bj\xf6rk - J\xf3ga.mp3", "/music/ä ö.mp3",
                                              " spaced .mp3 ", "", "/music/tab\there.mp3"};
    AddAll(playlist, entries);
    playlist.Save();
    EXPECT_EQ(ReadBytes(dir / "Mix.m3u"),
              std::string("/music/Bj\xf6rk - J\xf3ga.mp3\r\n/music/ä ö.mp3\r\n"
                          " spaced .mp3 \r\n\r\n/music/tab\there.mp3\r\n"));
    // Blanks, tabs and empty entries are no reason to leave an entry out.
    EXPECT_TRUE(playlist.LeftOutEntries().empty());
}

TEST(Save, EntryHoldingALineBreakIsLeftOutAndListed) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    // Entries with a line break go before the list is split. Three of the five remain, which makes
    // two playlists instead of three, and /b.mp3 moves up to fill the first.
    playlist.MaxEntries(2);
    AddAll(playlist, {"/a.mp3", "/line\nbreak.mp3", "/b.mp3", "/carriage\rreturn.mp3", "/c.mp3"});
    playlist.Save();
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Mix1.m3u", "Mix2.m3u"}));
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), "/a.mp3\r\n/b.mp3\r\n");
    EXPECT_EQ(ReadBytes(dir / "Mix2.m3u"), "/c.mp3\r\n");
    EXPECT_EQ(playlist.LeftOutEntries(),
              (std::vector<std::string>{"/line\nbreak.mp3", "/carriage\rreturn.mp3"}));
    EXPECT_EQ(playlist.Count(), 5u) << "the list itself keeps every entry";
}

TEST(Save, FortyThousandEntriesAreWrittenWhole) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Folder(dir.Path());
    playlist.Prefix("All");
    playlist.SinglePlaylist(true);
    // More entries than a signed 16-bit counter could number, as that ends at 32767.
    const std::vector<std::string> entries = Numbered(40000);
    AddAll(playlist, entries);
    playlist.Save();
    EXPECT_EQ(ReadBytes(dir / "All.m3u"), AsLines(entries));

    // The maximum counts only once the single playlist is switched off. 39999 is one less than the
    // entries, so the second playlist holds exactly one.
    playlist.SinglePlaylist(false);
    playlist.MaxEntries(39999);
    playlist.Shuffled(true);
    playlist.Save();
    const std::vector<std::string> first = CrLfLines(ReadBytes(dir / "All1.m3u"));
    const std::vector<std::string> second = CrLfLines(ReadBytes(dir / "All2.m3u"));
    EXPECT_EQ(first.size(), 39999u);
    EXPECT_EQ(second.size(), 1u);
    // The entries all differ and the two files hold 40000 lines together, so equal sets mean that
    // each entry was written exactly once.
    std::set<std::string> distinct(first.begin(), first.end());
    distinct.insert(second.begin(), second.end());
    EXPECT_EQ(distinct, std::set<std::string>(entries.begin(), entries.end()));
}

TEST(Save, SavingAgainRewritesInsteadOfAppending) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.MaxEntries(2);
    AddAll(playlist, Numbered(3));
    playlist.Save();
    // The second run meets its own files under the same names and must replace their content.
    playlist.Save();
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), AsLines(Numbered(2)));
    EXPECT_EQ(ReadBytes(dir / "Mix2.m3u"), AsLines({"/music/song3.mp3"}));

    // One entry fills only Mix1, so the Mix2 of the run before has to be removed, not just left
    // unwritten.
    playlist.Clear();
    playlist.Add("/x.mp3");
    playlist.Save();
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Mix1.m3u"})
        << "the old second playlist goes";
}

TEST(Save, SplittingWithoutAPositiveMaximumFailsBeforeRemovingAnythingAndCountsNothing) {
    struct Case {
        std::int64_t maximum;
        std::int32_t number;
    };
    // Zero and a negative maximum are refused with different error numbers.
    for (const Case c : {Case{0, errors::DivisionByZero}, Case{-3, errors::InvalidArgument}}) {
        SCOPED_TRACE(c.maximum);
        TempDir dir;
        // This numbered playlist would be removed by a splitting Save, so its survival shows that
        // the maximum is checked before anything is cleared.
        WriteBytes(dir / "Mix01.m3u", "old\r\n");
        PlaylistBuilder playlist;
        playlist.Folder(dir.Path());
        playlist.Prefix("Mix");
        // A first Save without splitting raises the count to 1 and leaves Mix01 in place. Without
        // it, the 0 expected at the end would prove nothing.
        playlist.SinglePlaylist(true);
        AddAll(playlist, Numbered(5));
        playlist.Save();
        ASSERT_EQ(playlist.PlaylistsWritten(), 1);
        playlist.SinglePlaylist(false);
        playlist.MaxEntries(c.maximum);
        try {
            playlist.Save();
            ADD_FAILURE() << "no failure";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, c.number);
        }
        EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Mix.m3u", "Mix01.m3u"}));
        EXPECT_EQ(playlist.PlaylistsWritten(), 0)
            << "the refused Save still counts the playlist of the one before";
    }
}

TEST(Save, PlaylistThatCannotBeCreatedFails) {
    TempDir dir;
    // An ordinary file stands where a parent folder is needed, so the folder file/sub cannot be
    // created.
    WriteBytes(dir / "file", "not a folder");
    PlaylistBuilder playlist;
    playlist.Folder(dir / NativePath("file/sub"));
    playlist.Prefix("Mix");
    playlist.SinglePlaylist(true);
    playlist.Add("/a.mp3");
    EXPECT_THROW(playlist.Save(), Failure);
    // The count goes up only for playlists that were really written.
    EXPECT_EQ(playlist.PlaylistsWritten(), 0);
}

}  // namespace
}  // namespace korvalin
