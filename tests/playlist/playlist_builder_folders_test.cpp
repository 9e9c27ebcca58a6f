/*
 * Checks how PlaylistBuilder works with files and folders that are already there: loading a
 * playlist into the list, replacing folders and playlists in the list by the files they lead to,
 * dropping entries without a file, and copying numbered playlists to another folder. The tests lay
 * out a temporary folder, set up a builder, make the call and compare the list or the folder
 * afterwards. For failing calls they also check what is left in the list, because callers go on
 * using it.
 */
#include <gtest/gtest.h>

#ifndef _WIN32
#include <sys/stat.h>
#include <unistd.h>
#endif

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "base/error.h"
#include "base/path_style.h"
#include "playlist/playlist_builder.h"
#include "playlist_test_support.h"
#include "support/native_path.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NamesIn;
using test::NativePath;
using test::ReadBytes;
using test::RecordEvents;
using test::StatusEvent;
using test::TempDir;
using test::WriteBytes;

std::string CurrentFolder() { return fs::current_path().string(); }

TEST(Load, SkipsCommentLinesAndKeepsBlankOnes) {
    TempDir dir;
    // The second comment is indented and ends in a bare line feed; it is still skipped and still
    // ends its line. The blank line becomes an empty entry, but the final CR LF adds none.
    WriteBytes(dir / "list.m3u", "#EXTM3U\r\nC:\\a.mp3\r\n\r\n  #EXTINF:12,Song\nb.mp3\r\n");
    PlaylistBuilder playlist;
    playlist.Add("earlier.mp3");
    playlist.Load(dir / "list.m3u", false);
    EXPECT_EQ(playlist.Entries(), (std::vector<std::string>{"C:\\a.mp3", "", "b.mp3"}));

    // The flag decides between replacing and appending: false dropped earlier.mp3 above, true puts
    // the same three entries behind those already there, repeats included.
    playlist.Load(dir / "list.m3u", true);
    EXPECT_EQ(playlist.Entries(),
              (std::vector<std::string>{"C:\\a.mp3", "", "b.mp3", "C:\\a.mp3", "", "b.mp3"}));
}

TEST(Load, ReadsBackWhatSaveWrote) {
    TempDir dir;
    // Bytes that are not valid UTF-8, blanks at the ends and an empty entry must survive the round
    // trip. An entry starting with # could not, since Load skips such lines as comments.
    const std::vector<std::string> entries = {"/music/Bj\xf6rk.mp3", " spaced .mp3 ", "",
                                              "relative/ä.mp3", "C:\\Music\\x.mp3"};
    PlaylistBuilder writer;
    writer.Folder(dir.Path());
    writer.Prefix("Mix");
    writer.SinglePlaylist(true);
    for (const std::string& entry : entries) writer.Add(entry);
    writer.Save();

    PlaylistBuilder reader;
    reader.Load(dir / "Mix.m3u", false);
    EXPECT_EQ(reader.Entries(), entries);
}

TEST(Load, MissingFileFailsAfterEmptyingTheList) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Add("a.mp3");
    EXPECT_THROW(playlist.Load(dir / "missing.m3u", false), Failure);
    // Without appending, the list is emptied before the file is found to be missing. With
    // appending, as below, the earlier entry survives the same failure.
    EXPECT_EQ(playlist.Count(), 0u);
    playlist.Add("a.mp3");
    EXPECT_THROW(playlist.Load(dir / "missing.m3u", true), Failure);
    EXPECT_EQ(playlist.Count(), 1u);
}

// A music folder (a.mp3, b.MP3, c.txt, Sub/d.mp3), a playlist folder with
// mix.m3u (a relative and an absolute entry) and the absolute entry's file.
class ExpandEntries : public testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(dir_ / NativePath("Music/a.mp3"), "a");
        WriteBytes(dir_ / NativePath("Music/b.MP3"), "b");
        WriteBytes(dir_ / NativePath("Music/c.txt"), "c");
        // Matches the type mp3 but is expected in no result, as hidden files are passed over.
        WriteBytes(dir_ / NativePath("Music/.hidden.mp3"), "h");
        WriteBytes(dir_ / NativePath("Music/Sub/d.mp3"), "d");
        WriteBytes(dir_ / NativePath("Other/y.wav"), "y");
        // No Lists/x.mp3 is ever created. It still appears in the results, which shows that a
        // playlist's relative entries are resolved against the playlist's folder without a look at
        // the disk.
        WriteBytes(dir_ / NativePath("Lists/mix.m3u"),
                   "#EXTM3U\r\nx.mp3\r\n" + (dir_ / NativePath("Other/y.wav")) + "\r\n");
    }

    // The expanded entries; those of one folder in any order, since the
    // folder listing decides it.
    static std::vector<std::string> Expanded(const std::vector<std::string>& entries,
                                             const std::string& types) {
        PlaylistBuilder playlist;
        for (const std::string& entry : entries) playlist.Add(entry);
        playlist.ExpandEntries(types);
        return playlist.Entries();
    }

    TempDir dir_;
};

TEST_F(ExpandEntries, FoldersGiveTheirFilesAndPlaylistsTheirResolvedEntries) {
    const std::vector<std::string> items = {dir_ / "Music", dir_ / NativePath("Lists/mix.m3u")};
    // Of the Music folder only a.mp3 and b.MP3 come through: the type is compared without regard
    // to case, and Sub is not searched. The types also filter the playlist's entries, so y.wav is
    // missing until wav is asked for.
    std::vector<std::string> mp3 = Expanded(items, "mp3");
    ASSERT_EQ(mp3.size(), 3u);
    // Only the folder's two files are sorted. The playlist's entry must already stand third,
    // because items are expanded in the order of the list.
    std::sort(mp3.begin(), mp3.begin() + 2);
    EXPECT_EQ(mp3, (std::vector<std::string>{dir_ / NativePath("Music/a.mp3"),
                                             dir_ / NativePath("Music/b.MP3"),
                                             dir_ / NativePath("Lists/x.mp3")}));

    std::vector<std::string> mp3Wav = Expanded(items, "mp3,wav");
    ASSERT_EQ(mp3Wav.size(), 4u);
    std::sort(mp3Wav.begin(), mp3Wav.begin() + 2);
    EXPECT_EQ(mp3Wav, (std::vector<std::string>{
                          dir_ / NativePath("Music/a.mp3"), dir_ / NativePath("Music/b.MP3"),
                          dir_ / NativePath("Lists/x.mp3"), dir_ / NativePath("Other/y.wav")}));
    // Blanks and upper case in the wanted types make no difference.
    EXPECT_EQ(Expanded(items, " WAV "), std::vector<std::string>{dir_ / NativePath("Other/y.wav")});
}

TEST_F(ExpandEntries, DropsFilesMissingFoldersAndUpperCasePlaylists) {
    WriteBytes(dir_ / NativePath("Lists/MIX2.M3U"), "x.mp3\r\n");
    // A plain file in the list is dropped even though its type is asked for, and a missing folder
    // adds nothing without failing. The ending M3U in capitals does not make a playlist to be
    // read, so that item goes like any other file.
    EXPECT_EQ(Expanded({dir_ / NativePath("Music/a.mp3"), dir_ / "Missing",
                        dir_ / NativePath("Lists/MIX2.M3U")},
                       "mp3,m3u"),
              std::vector<std::string>{});
}

TEST_F(ExpandEntries, MarkerInFrontOfAPathIsDropped) {
    std::vector<std::string> expanded = Expanded({"<12" + (dir_ / "Music")}, "mp3");
    std::sort(expanded.begin(), expanded.end());
    EXPECT_EQ(expanded, (std::vector<std::string>{dir_ / NativePath("Music/a.mp3"),
                                                  dir_ / NativePath("Music/b.MP3")}));
}

TEST_F(ExpandEntries, FailureLeavesTheListAsItWas) {
    // The first list puts a good folder before the item that fails, so a half-finished expansion
    // would show in the entries. The second shows that a missing playlist is a failure, unlike a
    // missing folder.
    for (const std::vector<std::string>& items :
         {std::vector<std::string>{dir_ / "Music", "<a"},
          std::vector<std::string>{dir_ / NativePath("Lists/gone.m3u")}}) {
        SCOPED_TRACE(items.back());
        PlaylistBuilder playlist;
        for (const std::string& item : items) playlist.Add(item);
        EXPECT_THROW(playlist.ExpandEntries("mp3"), Failure);
        EXPECT_EQ(playlist.Entries(), items);
    }
}

class DropMissing : public testing::Test {
  protected:
    void SetUp() override {
        WriteBytes(dir_ / "a.mp3", "a");
        WriteBytes(dir_ / NativePath("sub/b.mp3"), "b");
        WriteBytes(dir_ / ".hidden.mp3", "h");
        WriteBytes(dir_ / NativePath("only/.hidden.mp3"), "h");
        // A folder whose name looks like that of a music file.
        fs::create_directory(dir_ / "folder.mp3");
#ifndef _WIN32
        // A named pipe exists without being an ordinary file. The assertion is fatal, so no test
        // body runs without it.
        ASSERT_EQ(::mkfifo((dir_ / "pipe.mp3").c_str(), 0600), 0);
#endif
        // Relative entries are looked up from this folder.
        playlist_.Folder(dir_.Path());
    }

    TempDir dir_;
    PlaylistBuilder playlist_;
};

TEST_F(DropMissing, RemovesExactlyTheMissingEntries) {
    const std::string before = CurrentFolder();
    // The empty entry counts as missing too. The relative entries exist only below the playlist
    // folder, not below the current one.
    for (const char* entry : {"a.mp3", "missing.mp3", "sub/b.mp3", "sub/gone.mp3", ""})
        playlist_.Add(NativePath(entry));
    playlist_.Add(dir_ / NativePath("sub/b.mp3"));
    EXPECT_TRUE(playlist_.DropMissing());
    EXPECT_EQ(playlist_.Entries(), (std::vector<std::string>{"a.mp3", NativePath("sub/b.mp3"),
                                                             dir_ / NativePath("sub/b.mp3")}));
    EXPECT_EQ(CurrentFolder(), before) << "the process's current folder changed";

    // The result tells whether anything was removed, so a second run over the cleaned list gives
    // false.
    EXPECT_FALSE(playlist_.DropMissing());
    EXPECT_EQ(playlist_.Count(), 3u);
}

TEST_F(DropMissing, OnlyOrdinaryFilesCount) {
    struct Case {
        std::string entry;
        bool stays;
    };
    // An entry with wildcards stays when at least one ordinary, visible file matches: *.mp3 has
    // a.mp3, while f* finds only folder.mp3, a folder. A separator at the end asks for a folder,
    // so a.mp3 does not satisfy it.
    const std::vector<Case> cases = {
        {"a.mp3", true},
        {"folder.mp3", false},
        {".hidden.mp3", false},
#ifndef _WIN32
        {"pipe.mp3", false},  // Windows has no pipe in a folder
#endif
        {NativePath("a.mp3/"), false},
        {"*.mp3", true},
        {NativePath("s?b/?.mp3"), false},  // wildcards only in the last component
        {NativePath("sub/?.mp3"), true},
        {"z*.mp3", false},
        {NativePath("only/*.mp3"), false},  // only a hidden file matches
        {"f*", false},                      // only a folder matches
        {dir_ / NativePath("sub/*"), true},
        {"http://radio.example/stream", true},  // no file, and not for this check
        {"file:///gone.mp3", true},
        {"C://gone.mp3", false},  // a drive letter is no scheme
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.entry);
        // Clearing keeps the folder set in SetUp, so each case is a list of one entry in the same
        // folder.
        playlist_.Clear();
        playlist_.Add(c.entry);
        EXPECT_EQ(playlist_.DropMissing(), !c.stays);
        EXPECT_EQ(playlist_.Count(), c.stays ? 1u : 0u);
    }
}

TEST_F(DropMissing, FolderThatIsNotThereFailsAndRemovesNothing) {
    // A name that is not there, an ordinary file and no name at all. An empty folder name is not
    // taken as the current folder.
    for (const std::string& folder : {dir_ / "missing", dir_ / "a.mp3", std::string()}) {
        SCOPED_TRACE(folder);
        playlist_.Folder(folder);
        playlist_.Clear();
        // This entry would be dropped if the folder were accepted, so the count of 1 shows that
        // the failure came first.
        playlist_.Add("missing.mp3");
        EXPECT_THROW(playlist_.DropMissing(), Failure);
        EXPECT_EQ(playlist_.Count(), 1u);
    }
}

TEST(CopyPlaylists, CopiesTheNumberedPlaylistsOfThePrefix) {
    TempDir dir;
    PlaylistBuilder playlist;
    std::vector<StatusEvent> events;
    playlist.Folder(dir / "source");
    playlist.Prefix("Mix");
    playlist.MaxEntries(10);
    for (int i = 1; i <= 25; ++i) playlist.Add("/music/" + std::to_string(i) + ".mp3");
    // 25 entries at 10 each give Mix1, Mix2 and Mix3. The source folder does not exist yet, so
    // Save has to create it.
    playlist.Save();
    WriteBytes(dir / NativePath("source/Mix.m3u"), "unnumbered\r\n");
    WriteBytes(dir / NativePath("source/MixOld.m3u"), "old\r\n");
    // The target's own numbered playlists of the prefix are cleared, not merged: Mix05 must vanish
    // though no source file has its name. Other1 has another prefix and stays.
    WriteBytes(dir / NativePath("target/Mix05.m3u"), "stale\r\n");
    WriteBytes(dir / NativePath("target/Mix2.m3u"), "to be replaced\r\n");
    WriteBytes(dir / NativePath("target/Other1.m3u"), "other\r\n");

    // Recording starts after Save, so that its status events do not mix with the one of the copy.
    RecordEvents(playlist, events);
    playlist.CopyPlaylists(dir / "target");
    EXPECT_EQ(NamesIn(dir / "target"),
              (std::vector<std::string>{"Mix1.m3u", "Mix2.m3u", "Mix3.m3u", "Other1.m3u"}));
    for (const char* name : {"Mix1.m3u", "Mix2.m3u", "Mix3.m3u"}) {
        EXPECT_EQ(ReadBytes(dir / NativePath("target/") + name),
                  ReadBytes(dir / NativePath("source/") + name))
            << name;
    }
    const std::vector<StatusEvent> copying = {{-1, 0, "Copying playlists..."}};
    EXPECT_EQ(events, copying);

    // Neither folder of this path exists; the copy creates both.
    playlist.CopyPlaylists(dir / NativePath("new/deeper"));
    EXPECT_EQ(NamesIn(dir / NativePath("new/deeper")),
              (std::vector<std::string>{"Mix1.m3u", "Mix2.m3u", "Mix3.m3u"}));
}

TEST(CopyPlaylists, CopyingIntoItsOwnFolderKeepsThePlaylists) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Folder(dir.Path());
    playlist.Prefix("Mix");
    playlist.MaxEntries(1);
    playlist.Add("/a.mp3");
    playlist.Save();
    // The separator at the end spells the same folder differently, so comparing the two names as
    // text would not be enough. As copying clears the target's numbered playlists, an unnoticed
    // match would cost the playlists themselves.
    playlist.CopyPlaylists(dir.Path() + NativeStyle.Separator);
    EXPECT_EQ(ReadBytes(dir / "Mix1.m3u"), "/a.mp3\r\n");
}

TEST(CopyPlaylists, FailedCopyReachesTheCaller) {
    TempDir dir;
    PlaylistBuilder playlist;
    playlist.Folder(dir / "source");
    playlist.Prefix("Mix");
    playlist.MaxEntries(1);
    playlist.Add("/a.mp3");
    playlist.Save();
    // An ordinary file takes the name, so no target folder can be made there.
    WriteBytes(dir / "target", "a file, not a folder");
    EXPECT_THROW(playlist.CopyPlaylists(dir / "target"), Failure);
}

}  // namespace
}  // namespace korvalin
