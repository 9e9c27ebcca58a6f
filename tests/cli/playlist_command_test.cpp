// Runs `korvalin playlist ...` through the real binary on real files. The
// desktop trash is a folder of the test's own: HOME and XDG_DATA_HOME are set
// in the program's environment, on the device of the temporary folders, so
// that GIO takes the home trash there and nothing reaches the user's. Wine
// keeps the recycle bin in the same place (XDG_DATA_HOME, a Unix path) and
// moves files there by renaming, so the same folder serves it; Windows itself
// has no such setting, and the tests that look into the trash skip there.
#include <gtest/gtest.h>

#include <algorithm>
#include <ctime>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "base/local_time.h"
#include "korvalin_binary.h"
#include "platform/file_access.h"
#include "support/file_access_rights.h"
#include "support/links.h"
#include "support/native_path.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/under_wine.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::CrLfLines;
using test::MakeLink;
using test::NamesIn;
using test::NativePath;
using test::ProgramResult;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Ends each line with CR LF, the last one too, which is how the program writes a playlist. No
// lines give an empty text.
std::string CrLf(const std::vector<std::string>& lines) {
    std::string text;
    for (const std::string& line : lines) text += line + "\r\n";
    return text;
}

// What the file system knows the file by, whatever its name: a file that is
// replaced by a new one gets a new identity.
FileIdentity IdentityOf(const std::string& path) {
    const fs::path named = test::FsPath(path);
    // Asks the folder for its entry, so the file itself need not be opened to be recognized.
    const std::optional<FileStatus> status = FolderHandle::Open(test::PathText(named.parent_path()))
                                                 .EntryStatus(test::PathText(named.filename()));
    // ASSERT cannot be used in a function that returns a value. A missing entry is recorded as a
    // failure here, and the test goes on with an empty identity.
    EXPECT_TRUE(status) << path;
    return status ? status->Identity : FileIdentity{};
}

// Keeps the playlists and music in one temporary folder and the trash in another, so that listings
// of the first do not show what was trashed. GoogleTest makes a new fixture for each test, so no
// test sees what another left.
class PlaylistCommand : public testing::Test {
  protected:
    // Adds the environment that leads to the test's trash. A test that wants another environment
    // has to call korvalin_.Run itself.
    ProgramResult Run(const std::vector<std::string>& arguments) const {
        return korvalin_.Run(arguments, trashEnvironment_);
    }
    // The names in the test's trash.
    std::vector<std::string> Trashed() const {
        // Below the data folder, Trash/files holds the trashed files under their names; what is
        // known about them is kept apart from it.
        return NamesIn(trashHome_ / NativePath("data/Trash/files"));
    }
    // Whether the program's trash is the test's own folder (not so on
    // Windows outside Wine, where a test that trashes skips).
    bool OwnTrash() const { return !trashEnvironment_.empty(); }

    TempDir dir_;
    test::KorvalinBinary korvalin_;

  private:
    // Gives the settings that lead the program to a trash below `home`, or an empty list where the
    // trash cannot be moved. OwnTrash() tells the two apart by that emptiness.
    static std::vector<std::string> TrashEnvironment(const TempDir& home) {
#ifdef _WIN32
        // The variable needs a Unix path even for a Windows program, because it is Wine that reads
        // it. An empty result means that there is no such path to give.
        const std::string data = test::UnixPathUnderWine(home / "data");
        if (data.empty()) return {};
        // Wine makes the trash's folders, but not this one: without it, it
        // would delete for good what it was asked to trash.
        fs::create_directory(test::FsPath(home / "data"));
        return {"XDG_DATA_HOME=" + data};
#else
        // HOME is set as well, so that a path built from it does not lead into the user's own
        // folders either.
        return {"HOME=" + home.Path(), "XDG_DATA_HOME=" + (home / "data")};
#endif
    }

    // Has to stand before trashEnvironment_, whose initializer reads it: members are initialized
    // in the order in which they are declared.
    TempDir trashHome_;
    std::vector<std::string> trashEnvironment_ = TrashEnvironment(trashHome_);
};

constexpr const char* NoOwnTrash = "the recycle bin of Windows cannot be moved for a test";

// Makes three playlists from one tree, each under another name: the folder alone, the folder with
// all below it, and a choice by masks.
TEST_F(PlaylistCommand, MakeListsTheMatchingFilesFolderByFolderInNameOrder) {
    const std::string rock = dir_ / "Rock";
    // b.mp3 is made before A.MP3, so the order of creation does not match the expected one. A.MP3
    // also shows that the default mask takes capitals, and notes.txt that it leaves out other
    // types.
    for (const char* name : {"b.mp3", "A.MP3", "z.mp3", "Sub/a.mp3", "Sub/Deeper/x.mp3",
                             "Two/y.mp3", "notes.txt", ".hidden.mp3"}) {
        WriteBytes(rock + NativePath("/" + std::string(name)), "audio");
    }
    // A leading dot hides a file on POSIX; Windows goes by an attribute, which has to be set.
    test::MakeHidden(rock + NativePath("/.hidden.mp3"));

    const ProgramResult flat = Run({"playlist", "make", rock});
    EXPECT_EQ(flat.ExitCode, 0) << flat.Err;
    // Without --name the playlist is called after its folder, and without --out it is written into
    // it.
    EXPECT_EQ(flat.Out, rock + NativePath("/Rock.m3u\n3 files in 1 playlist\n"));
    EXPECT_EQ(ReadBytes(rock + NativePath("/Rock.m3u")),
              CrLf({rock + NativePath("/A.MP3"), rock + NativePath("/b.mp3"),
                    rock + NativePath("/z.mp3")}));

    const ProgramResult deep = Run({"playlist", "make", rock, "--recursive", "--name", "All"});
    EXPECT_EQ(deep.ExitCode, 0) << deep.Err;
    // The files of a folder come before its subfolders: z.mp3 precedes Sub/a.mp3, and all of Sub
    // precedes Two.
    EXPECT_EQ(CrLfLines(ReadBytes(rock + NativePath("/All.m3u"))),
              (std::vector<std::string>{
                  rock + NativePath("/A.MP3"), rock + NativePath("/b.mp3"),
                  rock + NativePath("/z.mp3"), rock + NativePath("/Sub/a.mp3"),
                  rock + NativePath("/Sub/Deeper/x.mp3"), rock + NativePath("/Two/y.mp3")}));

    // Two masks are given, parted by a comma. "?.txt" wants a single character before the dot, so
    // notes.txt stays out; "[xy].*" takes x.mp3 and y.mp3 but not a.mp3.
    const ProgramResult masks =
        Run({"playlist", "make", rock, "--pattern", "?.txt,[xy].*", "--recursive", "--name", "M"});
    EXPECT_EQ(masks.ExitCode, 0) << masks.Err;
    EXPECT_EQ(CrLfLines(ReadBytes(rock + NativePath("/M.m3u"))),
              (std::vector<std::string>{rock + NativePath("/Sub/Deeper/x.mp3"),
                                        rock + NativePath("/Two/y.mp3")}))
        << "masks match whole names";
}

// Splitting gives numbered playlists, and those left from an earlier run would mix with the new
// ones. They go to the trash, and similar names have to stay.
TEST_F(PlaylistCommand, MakeSplitsAndMovesOnlyTheOldNumberedPlaylistsToTheTrash) {
    if (!OwnTrash()) GTEST_SKIP() << NoOwnTrash;
    const std::string music = dir_ / "music";
    const std::string out = dir_ / "lists";
    for (int i = 1; i <= 5; ++i)
        WriteBytes(music + NativePath("/") + std::to_string(i) + ".mp3", "audio");
    // Mix01.m3u and Mix7.m3u are the name followed by digits alone. Mix.m3u has no number,
    // MixOld.m3u has letters, and Mix26-03-05_1_1.m3u has the form of a dated playlist, so these
    // three are kept.
    for (const char* old :
         {"Mix01.m3u", "Mix7.m3u", "Mix.m3u", "MixOld.m3u", "Mix26-03-05_1_1.m3u"}) {
        WriteBytes(out + NativePath("/") + old, std::string("old ") + old);
    }

    const ProgramResult result =
        Run({"playlist", "make", music, "--max-entries", "2", "--name", "Mix", "--out", out});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, out + NativePath("/Mix1.m3u\n") + out + NativePath("/Mix2.m3u\n") + out +
                              NativePath("/Mix3.m3u") +
                              "\n5 files in 3 playlists; 2 old playlists moved to the "
                              "trash\n");
    // Five songs at two to a playlist make 2 + 2 + 1, so the third holds the last song alone.
    EXPECT_EQ(ReadBytes(out + NativePath("/Mix3.m3u")), CrLf({music + NativePath("/5.mp3")}));
    EXPECT_EQ(NamesIn(out),
              (std::vector<std::string>{"Mix.m3u", "Mix1.m3u", "Mix2.m3u", "Mix26-03-05_1_1.m3u",
                                        "Mix3.m3u", "MixOld.m3u"}));
    // Mix01.m3u is moved although the new Mix1.m3u has the same number: what counts is the name,
    // and no new playlist is called Mix01.m3u.
    EXPECT_EQ(Trashed(), (std::vector<std::string>{"Mix01.m3u", "Mix7.m3u"}));
}

TEST_F(PlaylistCommand, MakeLeavesTheOldPlaylistsThatTheTrashCannotTake) {
    // A trash that cannot be made: its folder would lie below a file.
    WriteBytes(dir_ / "file", "");
#ifdef _WIN32
    // The path is turned into a Unix one before "/data" is added, since Wine is what reads the
    // variable.
    const std::string file = test::UnixPathUnderWine(dir_ / "file");
    if (file.empty()) GTEST_SKIP() << NoOwnTrash;
    const std::vector<std::string> noTrash = {"XDG_DATA_HOME=" + file + "/data"};
#else
    const std::vector<std::string> noTrash = {"HOME=" + dir_.Path(),
                                              "XDG_DATA_HOME=" + (dir_ / "file/data")};
#endif
    const std::string music = dir_ / "music";
    const std::string out = dir_ / "lists";
    for (int i = 1; i <= 3; ++i)
        WriteBytes(music + NativePath("/") + std::to_string(i) + ".mp3", "audio");
    for (const char* old : {"Mix01.m3u", "Mix7.m3u"}) {
        WriteBytes(out + NativePath("/") + old, std::string("old ") + old);
    }

    // Called past Run(), which would hand over the trash that works.
    const ProgramResult result = korvalin_.Run(
        {"playlist", "make", music, "--max-entries", "2", "--name", "Mix", "--out", out}, noTrash);
    // The status tells of the old playlists that are still there, though the new ones were
    // written: three songs at two to a playlist make Mix1.m3u and Mix2.m3u.
    EXPECT_EQ(result.ExitCode, 1) << result.Err;
    EXPECT_EQ(result.Err, "korvalin: " + out + NativePath("/Mix01.m3u") +
                              ": could not be moved to the trash\nkorvalin: " + out +
                              NativePath("/Mix7.m3u") + ": could not be moved to the trash\n");
    // With nothing moved, the summary leaves out its part about the trash.
    EXPECT_EQ(result.Out, out + NativePath("/Mix1.m3u\n") + out + NativePath("/Mix2.m3u") +
                              "\n3 files in 2 playlists\n");
    for (const char* old : {"Mix01.m3u", "Mix7.m3u"}) {
        EXPECT_EQ(ReadBytes(out + NativePath("/") + old), std::string("old ") + old)
            << "an old playlist the trash could not take was deleted all the same";
    }
}

// Looks at three things in one run: how the entries are divided, that their order changes, and
// that no file is lost or listed twice.
TEST_F(PlaylistCommand, MakeShuffledListsEveryFileOnceIntoAFolderItMakes) {
    const std::string music = dir_ / "music";
    std::vector<std::string> files;
    // With two digits throughout, from 10 to 49, the order of the numbers is also that of the
    // names. `files` is therefore sorted already when it is compared at the end.
    for (int i = 10; i < 50; ++i) {
        files.push_back(music + NativePath("/") + std::to_string(i) + ".mp3");
        WriteBytes(files.back(), "audio");
    }
    // Neither "new" nor "lists" exists yet, so the program has to make both levels.
    const std::string out = dir_ / NativePath("new/lists");
    const ProgramResult result =
        Run({"playlist", "make", music, "--shuffle", "--max-entries", "15", "--out", out});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    std::vector<std::string> listed;
    // Forty files at up to 15 a playlist give 15, 15 and 10. The name comes from the music folder,
    // since no --name is given.
    const std::pair<const char*, std::size_t> playlists[] = {
        {"music1.m3u", 15}, {"music2.m3u", 15}, {"music3.m3u", 10}};
    for (const auto& [name, size] : playlists) {
        const std::vector<std::string> lines = CrLfLines(ReadBytes(out + NativePath("/") + name));
        EXPECT_EQ(lines.size(), size) << name;
        listed.insert(listed.end(), lines.begin(), lines.end());
    }
    // A fair shuffle could give back the name order, but with 40 files the chance is one in 40
    // factorial.
    EXPECT_NE(listed, files) << "40 files left in name order by a shuffle";
    // Sorting takes the shuffle out again; a file that was left out or listed twice would still
    // make the lists differ.
    std::sort(listed.begin(), listed.end());
    EXPECT_EQ(listed, files);
}

// Runs the same command twice on one day; the number in the name goes from 1 to 2, so the second
// playlist does not replace the first.
TEST_F(PlaylistCommand, MakeDatedKeepsEachRunOfTheDay) {
    const std::string music = dir_ / "music";
    WriteBytes(music + NativePath("/a.mp3"), "audio");
    // The date in the name is the local one, so it is not taken from UTC, which can be a day off.
    const std::optional<std::tm> local = LocalTime(std::time(nullptr));
    ASSERT_TRUE(local);
    // Two digits each for year, month and day with two hyphens make eight characters and a closing
    // null, which fit into 16.
    char date[16];
    std::strftime(date, sizeof date, "%y-%m-%d", &*local);

    for (const char* run : {"1", "2"}) {
        const ProgramResult result = Run({"playlist", "make", music, "--dated"});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        // The first line of the output is the playlist's path. On 5 March 2026 the first run would
        // give music26-03-05_1_.m3u.
        EXPECT_EQ(result.Out.substr(0, result.Out.find('\n')),
                  music + NativePath("/music") + date + "_" + run + "_.m3u");
    }
    // The song and one playlist from each run.
    EXPECT_EQ(NamesIn(music).size(), 3u);
}

// Each case is a request that must be refused with status 2 before anything is written, from a
// wrong folder to a misspelt option.
TEST_F(PlaylistCommand, MakeRefusesBadRequestsWithoutTouchingAnything) {
    const std::string music = dir_ / "music";
    WriteBytes(music + NativePath("/a.mp3"), "audio");
    // An old numbered playlist, such as the case with --name Mix and --max-entries would move to
    // the trash if its mask matched a file.
    WriteBytes(music + NativePath("/Mix01.m3u"), "old");
    const struct {
        std::vector<std::string> arguments;
        // The start of the error text. What follows it, such as the upper end of a range, is left
        // open.
        std::string message;
    } cases[] = {
        {{dir_ / "missing"}, "korvalin: no such folder: " + (dir_ / "missing")},
        {{music + NativePath("/a.mp3")},
         "korvalin: no such folder: " + music + NativePath("/a.mp3")},
        {{music, "--name", "a/b"}, "korvalin: --name a/b: a playlist name cannot hold a \"/\""},
        {{music, "--name", " "}, "korvalin: --name  : a playlist name cannot be blank"},
        {{music, "--pattern", "[z-a]"}, "korvalin: --pattern: Invalid pattern string: [z-a]"},
        {{music, "--pattern", ","}, "korvalin: --pattern needs at least one mask, such as *.mp3"},
        // A typing slip must neither empty a playlist nor trash the old ones.
        {{music, "--pattern", "*.mp4", "--name", "Mix", "--max-entries", "2"},
         "korvalin: no file in " + music + " matches *.mp4; nothing was written"},
        {{music, "--max-entries", "0"}, "korvalin: --max-entries: Value 0 not in range 1 to"},
        {{music, "--shufle"}, "korvalin: unknown option --shufle; did you mean --shuffle?"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"playlist", "make"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramResult result = Run(arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_TRUE(result.Err.starts_with(c.message)) << result.Err;
        EXPECT_EQ(result.Out, "");
    }
    // One look after all the cases is enough, since a playlist written or moved by any of them
    // would still show here.
    EXPECT_EQ(NamesIn(music), (std::vector<std::string>{"Mix01.m3u", "a.mp3"}));
    // Nothing should be trashed here, so the test runs without a trash of its own too and then
    // leaves out this look.
    if (OwnTrash()) {
        EXPECT_EQ(Trashed(), std::vector<std::string>{});
    }
}

TEST_F(PlaylistCommand, MakeThatCannotWriteSaysSoAndWritesNothingThroughALink) {
    const std::string music = dir_ / "music";
    WriteBytes(music + NativePath("/a.mp3"), "audio");
    const std::string elsewhere = dir_ / "elsewhere.txt";
    WriteBytes(elsewhere, "not a playlist");
    const std::string link = music + NativePath("/Linked.m3u");
    // Where no link can be made, an output folder that is a file is still tried.
    const bool linked = MakeLink(elsewhere, link);
    // An output folder that turns out to be a file cannot be made or written into, on any system.
    std::vector<std::vector<std::string>> extras = {{"--out", elsewhere}};
    // With this name the playlist would be Linked.m3u, which is the link already lying in the
    // music folder.
    if (linked) extras.push_back({"--name", "Linked"});

    for (const std::vector<std::string>& extra : extras) {
        std::vector<std::string> arguments = {"playlist", "make", music};
        arguments.insert(arguments.end(), extra.begin(), extra.end());
        const ProgramResult result = Run(arguments);
        // The last argument of each pair, the output path or the playlist name, is enough to tell
        // the cases apart.
        SCOPED_TRACE(extra.back());
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_TRUE(result.Err.starts_with("korvalin: ")) << result.Err;
        // After a failure the output still says how far the run came.
        EXPECT_EQ(result.Out, "0 playlists written before the failure\n");
    }
    // The file is both the target of the link and the false output folder, so this one comparison
    // covers both cases.
    EXPECT_EQ(ReadBytes(elsewhere), "not a playlist");
    if (!linked)
        GTEST_SKIP() << "no link can be made here: the playlist named by a link was left out";
    // A run that put a new file in place of the link would leave elsewhere.txt alone but would be
    // noticed here.
    EXPECT_TRUE(fs::is_symlink(test::FsPath(link)));
}

TEST_F(PlaylistCommand, CheckRemovesTheEntriesThatLeadNowhereAndKeepsTheRest) {
    const std::string music = dir_ / "music";
    WriteBytes(music + NativePath("/a.mp3"), "audio");
    WriteBytes(music + NativePath("/b.mp3"), "audio");
    // Sub exists, but as a folder. To be kept, a local entry has to lead to a file.
    fs::create_directory(test::FsPath(music + NativePath("/Sub")));
    // The playlist lies beside the music folder and not in it, so "../music/a.mp3" is found only
    // when it is taken from the playlist's own folder.
    const std::string playlist = dir_ / NativePath("lists/mix.m3u");
    // LF and CR LF mixed, as hand-edited playlists are.
    const std::string original =
        "#EXTM3U\r\n#EXTINF:10,Kept\r\n../music/a.mp3\n"
        "#EXTINF:20,Gone\r\n../music/gone.mp3\r\n"
        "http://radio.example/stream\r\n" +
        music + NativePath("/b.mp3\r\n") + music + NativePath("/Sub\r\n\r\n");
    WriteBytes(playlist, original);
    // The report goes by the order of the entries. "%s" keeps the place of the verb, which is the
    // one thing in these lines that differs between a dry run and a real one.
    const std::string removed = playlist + ": %s ../music/gone.mp3\n" + playlist + ": %s " + music +
                                NativePath("/Sub") + "\n" + playlist + ": %s a blank line\n";
    const auto report = [&](const std::string& verb, const std::string& end) {
        std::string text = removed;
        // Each search begins again at the start of the text. The loop ends because no verb holds a
        // "%s" of its own.
        for (std::size_t at; (at = text.find("%s")) != std::string::npos;) {
            text.replace(at, 2, verb);
        }
        // The lines that begin with "#" are not counted. The six entries are a.mp3, gone.mp3, the
        // stream, b.mp3, Sub and the blank line, of which gone.mp3, Sub and the blank line go.
        return text + playlist + ": 3 of 6 entries " + end + "\n";
    };

    // The dry run has to come first, while there are still entries that it can report.
    const ProgramResult dry = Run({"playlist", "check", "-n", playlist});
    EXPECT_EQ(dry.ExitCode, 0) << dry.Err;
    EXPECT_EQ(dry.Out, report("would remove", "would be removed"));
    EXPECT_EQ(ReadBytes(playlist), original);

    const ProgramResult check = Run({"playlist", "check", playlist});
    EXPECT_EQ(check.ExitCode, 0) << check.Err;
    EXPECT_EQ(check.Out, report("removed", "removed"));
    // The #EXTINF line of gone.mp3 leaves with its entry, the stream is kept as it is no local
    // path, and the mixed line ends all become CR LF.
    EXPECT_EQ(ReadBytes(playlist),
              CrLf({"#EXTM3U", "#EXTINF:10,Kept", "../music/a.mp3", "http://radio.example/stream",
                    music + NativePath("/b.mp3")}));

    // Taken after the first check has written the file. Equal bytes would not show a second
    // rewrite, but a new file in its place would have a new identity.
    const FileIdentity checked = IdentityOf(playlist);
    const ProgramResult again = Run({"playlist", "check", playlist});
    EXPECT_EQ(again.Out, playlist + ": 3 entries, none removed\n");
    EXPECT_EQ(IdentityOf(playlist), checked) << "a playlist without a missing entry was rewritten";
}

TEST_F(PlaylistCommand, CheckGoesOnPastAPlaylistItCannotReadAndFollowsALinkToOne) {
    const std::string real = dir_ / "real.m3u";
    WriteBytes(real, "gone.mp3\r\n");
    // Where no link can be made, the playlist itself comes after the missing one.
    const bool linked = MakeLink(real, dir_ / "link.m3u");
    const std::string link = linked ? dir_ / "link.m3u" : real;

    // The missing playlist is named first, so the link is reached only if the run goes on after
    // the error.
    const ProgramResult result = Run({"playlist", "check", dir_ / "missing.m3u", link});
    // One failure is enough for status 1, though the other playlist was dealt with.
    EXPECT_EQ(result.ExitCode, 1);
    // The reason is the system's own text, which differs between systems.
    EXPECT_TRUE(result.Err.starts_with("korvalin: Cannot open " + (dir_ / "missing.m3u") + ": "))
        << result.Err;
    // A single line of errors means that the second playlist brought none.
    EXPECT_EQ(std::count(result.Err.begin(), result.Err.end(), '\n'), 1) << result.Err;
    // The report uses the name that was given, here the link's, and not that of the file behind
    // it.
    EXPECT_EQ(result.Out, link + ": removed gone.mp3\n" + link + ": 1 of 1 entry removed\n");
    // Its one entry is gone, which leaves an empty playlist and not a deleted one.
    EXPECT_EQ(ReadBytes(real), "");
    if (!linked) GTEST_SKIP() << "no link can be made here: the playlist was named directly";
    // A new file moved over the link would have replaced it; the change has to go into the real
    // playlist.
    EXPECT_TRUE(fs::is_symlink(test::FsPath(link)));
}

TEST_F(PlaylistCommand, ExpandReplacesFoldersAndPlaylistsByTheFilesOfTheTypes) {
    // c.OGG is taken when ogg is among the types, whatever its case, and notes.txt in neither
    // round. Sub/d.mp3 is not expected either, as a folder gives the files directly in it.
    for (const char* name : {"b.mp3", "a.mp3", "c.OGG", "notes.txt", "Sub/d.mp3"}) {
        WriteBytes(dir_ / NativePath("music/Rock/" + std::string(name)), "audio");
    }
    const std::string lists = dir_ / "lists";
    // Joined as text, the entry as it is written: ".." is left for the file
    // system to take, links and all.
    const std::string rock = lists + NativePath("/") + "../music/Rock";
#ifdef _WIN32
    // Without a drive, a path from the root is one in the playlist's folder on
    // Windows, as a relative one is.
    const std::string elsewhere = lists + NativePath("/") + "/elsewhere/y.ogg";
#else
    const std::string elsewhere = "/elsewhere/y.ogg";
#endif
    // None of these three files exists. The entries are taken over by their extension alone, so
    // z.txt drops out in both rounds.
    WriteBytes(lists + NativePath("/mix.m3u"), "x.mp3\r\n/elsewhere/y.ogg\r\nz.txt\r\n");
    const std::string original =
        "#EXTM3U\r\n../music/Rock\r\n#EXTINF:5,Mix\r\nmix.m3u\r\n"
        "#EXTINF:7,Loose\r\n/music/Loose.mp3\r\nmissing/folder\r\n"
        "http://radio.example/stream\r\n";
    // Stays as written because it names neither an existing folder nor a playlist. #EXTINF:7 stays
    // with its song, while #EXTINF:5 goes with mix.m3u, the entry it described.
    const std::vector<std::string> kept = {"#EXTINF:7,Loose", "/music/Loose.mp3", "missing/folder",
                                           "http://radio.example/stream"};
    const struct {
        // The second value holds a blank, a leading dot and capitals, none of which may change
        // what is matched.
        std::string types;
        std::vector<std::string> fromRock;
        std::vector<std::string> fromMix;
    } cases[] = {
        {"mp3",
         {rock + NativePath("/a.mp3"), rock + NativePath("/b.mp3")},
         {lists + NativePath("/x.mp3")}},
        {" .ogg,MP3",
         {rock + NativePath("/a.mp3"), rock + NativePath("/b.mp3"), rock + NativePath("/c.OGG")},
         {lists + NativePath("/x.mp3"), elsewhere}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.types);
        const std::string playlist = lists + NativePath("/all.m3u");
        // Written again for each round, since the last one replaced the entries that are to be
        // expanded.
        WriteBytes(playlist, original);
        const ProgramResult result = Run({"playlist", "expand", playlist, "--types", c.types});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        std::vector<std::string> expected = {"#EXTM3U"};
        expected.insert(expected.end(), c.fromRock.begin(), c.fromRock.end());
        expected.insert(expected.end(), c.fromMix.begin(), c.fromMix.end());
        expected.insert(expected.end(), kept.begin(), kept.end());
        EXPECT_EQ(CrLfLines(ReadBytes(playlist)), expected);
        // The 2 taken off are #EXTM3U and #EXTINF:7,Loose, which are no entries. For "mp3" the
        // playlist has 1 + 2 + 1 + 4 = 8 lines and so 6 entries; for " .ogg,MP3" it has 10 and so
        // 8.
        EXPECT_EQ(result.Out, playlist + ": expanded ../music/Rock into " +
                                  std::to_string(c.fromRock.size()) + " files\n" + playlist +
                                  ": expanded mix.m3u into " + std::to_string(c.fromMix.size()) +
                                  (c.fromMix.size() == 1 ? " file\n" : " files\n") + playlist +
                                  ": " + std::to_string(expected.size() - 2) + " entries now\n");
    }
}

TEST_F(PlaylistCommand, ExpandLeavesAPlaylistAloneThatNamesNoFolder) {
    const std::string playlist = dir_ / "plain.m3u";
    // Ends with a bare LF, which a rewrite would turn into CR LF.
    WriteBytes(playlist, "a.mp3\n");
    const FileIdentity before = IdentityOf(playlist);
    const ProgramResult plain = Run({"playlist", "expand", playlist});
    EXPECT_EQ(plain.ExitCode, 0) << plain.Err;
    EXPECT_EQ(plain.Out, playlist + ": no entry names a folder or a playlist; left as it is\n");
    EXPECT_EQ(IdentityOf(playlist), before);
    EXPECT_EQ(ReadBytes(playlist), "a.mp3\n");

    // A playlist that is not there, and a list of types in which nothing is left once blanks and
    // commas are taken away, are both refused with status 2.
    for (const std::vector<std::string>& refused :
         {std::vector<std::string>{dir_ / "missing.m3u"}, {playlist, "--types", " , "}}) {
        std::vector<std::string> arguments = {"playlist", "expand"};
        arguments.insert(arguments.end(), refused.begin(), refused.end());
        EXPECT_EQ(Run(arguments).ExitCode, 2) << refused.back();
    }
}

// Copies by the rule that make uses for its old playlists: the name and a number. In the target,
// numbered playlists of that name which are not in the source go to the trash.
TEST_F(PlaylistCommand, CopyCopiesTheNumberedPlaylistsButNoLink) {
    if (!OwnTrash()) GTEST_SKIP() << NoOwnTrash;
    const std::string from = dir_ / "from";
    const std::string to = dir_ / "to";
    WriteBytes(from + NativePath("/Mix01.m3u"), "one\r\n");
    WriteBytes(from + NativePath("/Mix02.m3u"), "two\r\n");
    WriteBytes(from + NativePath("/Mix.m3u"), "unnumbered\r\n");
    WriteBytes(from + NativePath("/MixOld.m3u"), "old\r\n");
    // Its link is named like a third numbered playlist. Following it would put the contents of
    // this file into the target folder.
    const std::string secret = dir_ / "secret";
    WriteBytes(secret, "not to be copied");
    // Where no link can be made, the rest holds all the same.
    const bool linked = MakeLink(secret, from + NativePath("/Mix03.m3u"));
    // Mix07.m3u has no counterpart in the source, so it is trashed. Mix.m3u has no number and has
    // to stay as it is, although the source holds a file of that name.
    WriteBytes(to + NativePath("/Mix07.m3u"), "stale\r\n");
    WriteBytes(to + NativePath("/Mix.m3u"), "theirs\r\n");

    const ProgramResult result = Run({"playlist", "copy", "Mix", from, to});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    EXPECT_EQ(result.Out, to + NativePath("/Mix01.m3u\n") + to +
                              NativePath("/Mix02.m3u\n2 playlists copied to ") + to +
                              "; 1 old playlist moved to the trash\n");
    // Mix03.m3u is missing from this list whether or not the link could be made.
    EXPECT_EQ(NamesIn(to), (std::vector<std::string>{"Mix.m3u", "Mix01.m3u", "Mix02.m3u"}));
    EXPECT_EQ(ReadBytes(to + NativePath("/Mix02.m3u")), "two\r\n");
    EXPECT_EQ(ReadBytes(to + NativePath("/Mix.m3u")), "theirs\r\n");
    EXPECT_EQ(Trashed(), std::vector<std::string>{"Mix07.m3u"});
    if (!linked)
        GTEST_SKIP() << "no link can be made here: the link among the playlists was left out";
}

// The checks have to come before the target is cleared or written to, so each case ends with both
// folders as they were.
TEST_F(PlaylistCommand, CopyRefusesWithoutTouchingAnything) {
    const std::string from = dir_ / "from";
    const std::string to = dir_ / "to";
    WriteBytes(from + NativePath("/Mix1.m3u"), "one\r\n");
    // Numbered playlists of Max lie in the target alone. If the case that asks for Max were not
    // refused, the target would lose its playlist and get nothing for it.
    WriteBytes(to + NativePath("/Max1.m3u"), "keep\r\n");
    const std::string alias = dir_ / "alias";
    // The type needs a name here because the list grows at run time and std::vector has to be told
    // what it holds.
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    std::vector<Case> cases = {
        {{"Mix", dir_ / "missing", to}, "korvalin: no such folder: " + (dir_ / "missing")},
        {{"Max", from, to}, "korvalin: " + from + " holds no numbered playlist of Max"},
        {{"", from, to}, "korvalin: NAME : a playlist name cannot be blank"},
    };
    // Where no link can be made, no second name of a folder can be tried.
    const bool linked = MakeLink(from, alias, true);
    if (linked) {
        // The two paths differ as text, so the folders themselves have to be compared. Otherwise
        // the playlists would be copied onto themselves.
        cases.push_back(
            {{"Mix", from, alias}, "korvalin: " + from + " and " + alias + " are the same folder"});
    }
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"playlist", "copy"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        const ProgramResult result = Run(arguments);
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        EXPECT_EQ(result.ExitCode, 2);
        EXPECT_TRUE(result.Err.starts_with(c.message)) << result.Err;
    }
    EXPECT_EQ(NamesIn(to), std::vector<std::string>{"Max1.m3u"});
    EXPECT_EQ(NamesIn(from), std::vector<std::string>{"Mix1.m3u"});
    if (OwnTrash()) {
        EXPECT_EQ(Trashed(), std::vector<std::string>{});
    }
    if (!linked) GTEST_SKIP() << "no link can be made here: a second name of a folder was left out";
}

TEST_F(PlaylistCommand, EveryReaderRefusesAPlaylistLargerThan64MiB) {
    // One comment line and a byte past the limit, most of it a hole where the
    // file system makes one.
    const auto makeLarge = [](const std::string& path) {
        WriteBytes(path, "#");
        // 64 * 1024 * 1024 + 1 is 67,108,865 bytes, one more than the limit. Growing the file this
        // way fills it with zero bytes that need not be written one by one.
        fs::resize_file(test::FsPath(path), 64 * 1024 * 1024 + 1);
    };
    const std::string large = dir_ / "large.m3u";
    makeLarge(large);
    // A small playlist that names the large one, so the limit is met while expand reads an entry
    // and not the playlist it was given.
    const std::string naming = dir_ / "naming.m3u";
    WriteBytes(naming, "large.m3u\r\n");
    const std::string from = dir_ / "from";
    const std::string to = dir_ / "to";
    makeLarge(from + NativePath("/Big1.m3u"));
    const struct {
        std::vector<std::string> arguments;
        // Differs from the argument where the large file is reached through another playlist or a
        // folder.
        std::string large;  // as the message names it
    } cases[] = {
        {{"check", large}, large},
        {{"expand", large}, large},
        {{"expand", naming}, large},
        {{"copy", "Big", from, to}, from + NativePath("/Big1.m3u")},
    };
    for (const auto& c : cases) {
        std::vector<std::string> arguments = {"playlist"};
        arguments.insert(arguments.end(), c.arguments.begin(), c.arguments.end());
        SCOPED_TRACE(testing::PrintToString(c.arguments));
        const ProgramResult result = Run(arguments);
        EXPECT_EQ(result.ExitCode, 1);
        EXPECT_EQ(result.Err, "korvalin: Not read: " + c.large +
                                  " is larger than 64 MiB, the most this program reads as a "
                                  "playlist\n");
    }
    // The playlist that named the large file is left unexpanded, not half rewritten.
    EXPECT_EQ(ReadBytes(naming), "large.m3u\r\n");
    // No part of the large playlist may appear in the target.
    EXPECT_FALSE(fs::exists(test::FsPath(to + NativePath("/Big1.m3u"))));
}

TEST_F(PlaylistCommand, WhatIsPrintedHasItsControlsEscaped) {
#ifndef _WIN32  // no Windows name holds a control character
    // ESC followed by "[2J" clears the screen of a terminal, so a folder of this name could wipe
    // the output if it were printed as it is.
    const std::string music = dir_ / "Bad\x1b[2J";
    WriteBytes(music + "/a.mp3", "audio");
    // The doubled backslash is one character in the text: ESC is shown as a backslash and an "e".
    const std::string shown = dir_ / "Bad\\e[2J";
    const ProgramResult make = Run({"playlist", "make", music});
    EXPECT_EQ(make.Out, shown + "/Bad\\e[2J.m3u\n1 file in 1 playlist\n");
#endif

    const std::string playlist = dir_ / "list.m3u";
    // The bell character has to be shown by its number, as \x07. It comes from the text of a
    // playlist, where it can stand on Windows too.
    WriteBytes(playlist, "gone\x07.mp3\r\n");
    const ProgramResult check = Run({"playlist", "check", playlist});
    EXPECT_EQ(check.Out,
              playlist + ": removed gone\\x07.mp3\n" + playlist + ": 1 of 1 entry removed\n");
}

}  // namespace
}  // namespace korvalin
