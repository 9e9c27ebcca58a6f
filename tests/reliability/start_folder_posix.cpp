// Trees made by someone else, tried as an attacker would, where POSIX alone
// can build them: names with blanks beside links, links where files, folders
// and playlists should be, folders that differ in case, a start folder given
// from another working folder, a second run at once, owners and modes, and a
// dry run watched by inotify.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <map>
#include <string>
#include <vector>

#include "platform/run_lock.h"
#include "reliability/in_process_run.h"
#include "reliability/reliability_support.h"
#include "support/run_program.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::Log;
using test::RunIn;
using test::TempDir;

// lstat describes a link itself and not its target, which the S_ISLNK check below depends on. If
// the call fails, the test is marked as failed and a zeroed structure is returned.
struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

// Names that end in a blank stand beside the same names without it, so trimming at any step would
// show: the start folder would turn into its sibling "Music", and the real song into the link that
// leads outside.
TEST(StartFolder, NamesOnDiskAreNeverTrimmed) {
    TempDir dir, outside;
    const std::string secret = outside / "secret.mp3";
    test::WriteMp3(secret);
    const std::string secretBytes = test::ReadBytes(secret);
    const std::string start = dir / "Music ";
    // "Song.mp3" is a link to a file outside; "Song.mp3 " is a real file.
    test::WriteMp3(start + "/Band - Song.mp3 ");
    fs::create_symlink(secret, start + "/Band - Song.mp3");
    // The sibling "Music" is no part of a run over "Music ".
    test::WriteMp3(dir / "Music/Other - Song.mp3");
    const std::string siblingBytes = test::ReadBytes(dir / "Music/Other - Song.mp3");
    // A first-level folder whose name ends in a blank gets its playlist itself.
    test::WriteMp3(start + "/Album /Band - Track.mp3");

    test::Korvalin korvalin;
    const test::ProgramEnd end = korvalin.Tag(start, {"--quiet"});
    ASSERT_TRUE(end.Sound()) << end.Err;
    // The tests here expect exit code 0 from a run without error entries, 1 from a run that
    // finished but logged some, and 2 from a run that was refused.
    EXPECT_EQ(end.ExitCode, 1) << "the link outside is one entry";

    EXPECT_EQ(test::ReadBytes(secret), secretBytes) << "the file behind the refused link changed";
    EXPECT_EQ(test::ReadBytes(dir / "Music/Other - Song.mp3"), siblingBytes)
        << "the sibling folder without the blank was tagged";
    EXPECT_EQ(test::ReadId3v1WithTagLib(start + "/Band - Song.mp3 ").Artist, "Band");
    EXPECT_EQ(test::ReadId3v1WithTagLib(start + "/Album /Band - Track.mp3").Album, "Album");
    // The playlist is named "All" plus the folder name plus ".m3u", so the blank of "Album " ends
    // up before the extension.
    EXPECT_EQ(test::ReadBytes(start + "/Album /AllAlbum .m3u"),
              start + "/Album /Band - Track.mp3\r\n");
    EXPECT_FALSE(fs::exists(start + "/Album")) << "a folder without the blank was created";
    const auto entries = test::ErrorEntries(Log(korvalin.log));
    ASSERT_EQ(entries.size(), 1u) << Log(korvalin.log);
    EXPECT_EQ(entries[0].Text, start + "/Band - Song.mp3");
}

TEST(StartFolder, LinksAreNeverWalkedNorWrittenThrough) {
    TempDir music, outside, logs;
    const std::string target = outside / "target.txt";
    test::WriteBytes(target, "not a playlist\n");
    test::WriteMp3(outside / "Far/Away - Song.mp3");
    const std::string farBytes = test::ReadBytes(outside / "Far/Away - Song.mp3");
    test::WriteMp3(music / "Rock/Band - Song.mp3");
    // The playlist's name is a link to a file outside.
    fs::create_symlink(target, music / "Rock/AllRock.m3u");
    // A first-level folder that leads outside, and one that leads back inside.
    fs::create_symlink(outside / "Far", music / "Out");
    fs::create_symlink(music / "Rock", music / "Again");
    // Live points at its own parent, so a walk that followed folder links would reach
    // Rock/Live/Live and so on.
    fs::create_symlink(music / "Rock", music / "Rock/Live");
    test::WriteMp3(music / "Pop/Duo - Hit.mp3");

    const RunSummary summary = RunIn(music.Path(), logs / "korvalin.log");

    EXPECT_EQ(test::ReadBytes(target), "not a playlist\n") << "written through the playlist's link";
    // The name must still be a link: the run may neither write through it nor replace it with a
    // real playlist.
    EXPECT_TRUE(S_ISLNK(StatOf(music / "Rock/AllRock.m3u").st_mode));
    EXPECT_EQ(test::ReadBytes(outside / "Far/Away - Song.mp3"), farBytes);
    EXPECT_EQ(test::TreeNames(outside.Path()),
              (std::vector<std::string>{"Far/", "Far/Away - Song.mp3", "target.txt"}))
        << "something was written outside";
    // Each real folder once, under its real name: no "Again" or "Live" albums.
    EXPECT_EQ(summary.Mp3Files, 2);
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / "Rock/Band - Song.mp3").Album, "Rock");
    EXPECT_FALSE(fs::exists(music / "Again/AllAgain.m3u"));
    EXPECT_EQ(test::ReadBytes(music / "Pop/AllPop.m3u"), music / "Pop/Duo - Hit.mp3\r\n");

    const auto perText = test::EntriesPerText(test::ErrorEntries(Log(logs / "korvalin.log")));
    // Comparing the whole map also rules out further entries. The link that leads outside and the
    // linked playlist get one entry apiece, while Again and Live, which lead back inside, get
    // none.
    EXPECT_EQ(perText,
              (std::map<std::string, int>{{music / "Out", 1}, {music / "Rock/AllRock.m3u", 1}}))
        << Log(logs / "korvalin.log");
}

// This needs a temporary folder on a file system that tells case apart; otherwise both songs would
// land in one folder.
TEST(StartFolder, FoldersThatDifferInCaseAreTwoFolders) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - One.mp3");
    test::WriteMp3(music / "ROCK/B - Two.mp3");
    EXPECT_EQ(RunIn(music.Path(), logs / "korvalin.log").ErrorEntries, 0);
    EXPECT_EQ(test::ReadBytes(music / "Rock/AllRock.m3u"), music / "Rock/A - One.mp3\r\n");
    EXPECT_EQ(test::ReadBytes(music / "ROCK/AllROCK.m3u"), music / "ROCK/B - Two.mp3\r\n");
}

TEST(StartFolder, ARelativeStartFolderIsMadeAbsolute) {
    TempDir dir;
    test::WriteMp3(dir / "Music/Loose - Song.mp3");
    test::WriteMp3(dir / "Music/Rock/A - B.mp3");
    test::Korvalin korvalin;
    struct Case {
        std::string cwd, folder;
    };
    // All three pairs mean the same folder, dir/Music: by name, as the working folder itself, and
    // as the parent of Rock.
    for (const Case& c :
         {Case{dir.Path(), "Music"}, Case{dir / "Music", "."}, Case{dir / "Music/Rock", "./../"}}) {
        SCOPED_TRACE("korvalin tag " + c.folder + " in " + c.cwd);
        // Removing the playlist makes sure that the one checked below was written by this round
        // and not by an earlier one.
        fs::remove(dir / "Music/Rock/AllRock.m3u");
        // env -C changes the working folder of the child alone, so the test process stays where it
        // is.
        const test::ProgramResult result = test::RunProgram(
            {"/usr/bin/env", "-C", c.cwd, korvalin.binary, "tag", c.folder, "--quiet"});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(test::ReadBytes(dir / "Music/Rock/AllRock.m3u"), dir / "Music/Rock/A - B.mp3\r\n")
            << "playlist entries name the files from anywhere";
        // A song directly in the start folder takes that folder's name as its album, so "." and
        // "./../" must be resolved to "Music" before the name is used.
        EXPECT_EQ(test::ReadId3v1WithTagLib(dir / "Music/Loose - Song.mp3").Album, "Music");
    }
}

TEST(StartFolder, ASecondRunOverTheSameFolderOrLogRefusesAtOnce) {
    TempDir music, other;
    test::WriteMp3(music / "Rock/A - B.mp3");
    test::WriteMp3(other / "C - D.mp3");
    const std::string bytes = test::ReadBytes(music / "Rock/A - B.mp3");
    test::Korvalin korvalin;
    // This process stands for a run in progress.
    struct Held {
        std::string folder, log, refused;
    };
    // The first case holds the same folder, the second a folder inside the one to be tagged, and
    // the third an unrelated folder but the program's own log. The last field is the path that the
    // refusal must name.
    for (const Held& held : {Held{music.Path(), korvalin.home / "elsewhere.log", music.Path()},
                             Held{music / "Rock", korvalin.home / "elsewhere.log", music / "Rock"},
                             Held{other.Path(), korvalin.log, korvalin.log}}) {
        SCOPED_TRACE("held: " + held.folder + " and " + held.log);
        const std::string logBefore = Log(korvalin.log);
        // The locks last until the end of this round. They belong to this process while the run is
        // a child process, which is why the message must carry the number from getpid().
        const RunLocks locks(held.folder, held.log);
        const test::ProgramEnd end = korvalin.Tag(music.Path(), {"--quiet"});
        EXPECT_EQ(end.ExitCode, 2);
        EXPECT_NE(end.Err.find("Another run is"), std::string::npos) << end.Err;
        EXPECT_NE(end.Err.find(held.refused), std::string::npos) << end.Err;
        EXPECT_NE(end.Err.find("process " + std::to_string(::getpid())), std::string::npos)
            << end.Err;
        EXPECT_EQ(test::ReadBytes(music / "Rock/A - B.mp3"), bytes) << "a refused run tagged";
        EXPECT_EQ(Log(korvalin.log), logBefore) << "a refused run logged";
    }
    // The same command now goes through, which shows that the refusals came from the held locks
    // and not from the folder or the options.
    EXPECT_EQ(korvalin.Tag(music.Path(), {"--quiet"}).ExitCode, 0) << "the locks are free again";
}

TEST(StartFolder, AReplacedPlaylistKeepsItsOwnerGroupAndMode) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - B.mp3");
    const std::string playlist = music / "Rock/AllRock.m3u";
    test::WriteBytes(playlist, "old\r\n");
    // Giving a file to another user takes root rights; without them the test stops here.
    ASSERT_EQ(::chown(playlist.c_str(), test::Nobody, test::Nobody), 0);
    ASSERT_EQ(::chmod(playlist.c_str(), 0640), 0);
    RunIn(music.Path(), logs / "korvalin.log");
    const struct stat info = StatOf(playlist);
    // The new content is checked first, because a playlist that the run had left alone would pass
    // the owner and mode checks as well.
    EXPECT_EQ(test::ReadBytes(playlist), music / "Rock/A - B.mp3\r\n");
    EXPECT_EQ(info.st_uid, test::Nobody);
    EXPECT_EQ(info.st_gid, test::Nobody);
    // The mask drops the file type bits from st_mode and keeps the permission, set-id and sticky
    // bits.
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// The events a folder watch reports while `action` runs.
std::vector<std::uint32_t> WatchedEvents(const std::vector<std::string>& folders,
                                         const std::function<void()>& action) {
    // Without IN_NONBLOCK the last read would wait for further events; with it, read fails once
    // the queue is empty and the loop below ends.
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    for (const std::string& folder : folders) {
        // An inotify watch does not reach into subfolders, so the caller has to list every folder
        // it cares about.
        EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_ALL_EVENTS), 0) << folder;
    }
    // Events queue up in the kernel meanwhile, so the action must have finished, child processes
    // included, before they are read.
    action();
    std::vector<std::uint32_t> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            events.push_back(event->mask);
            // Records vary in length: a fixed header, then len bytes of name with padding. With a
            // header of 16 bytes and a len of 32, the next record starts 48 bytes further on.
            at += static_cast<ssize_t>(sizeof(inotify_event) + event->len);
        }
    }
    ::close(watch);
    return events;
}

TEST(StartFolder, ADryRunOpensNothingForWritingAndChangesNothing) {
    TempDir music;
    test::WriteMp3(music / "Rock/Band - Song.mp3");
    test::WriteMp3(music / "Loose.mp3");
    // With a leftover copy in place, its removal would show too, as IN_DELETE.
    test::WriteBytes(music / "Rock/.Band - Song.mp3.korvalin-a1B2c3", "left over");
    // The mode is set before the watch begins, so this change does not appear among the events as
    // IN_ATTRIB.
    ASSERT_EQ(::chmod((music / "Loose.mp3").c_str(), 0444), 0);
    test::Korvalin korvalin;
    for (const char* version : {"id3v1", "id3v2"}) {
        SCOPED_TRACE(version);
        test::ProgramEnd end;
        const auto events = WatchedEvents({music.Path(), music / "Rock"}, [&] {
            end = korvalin.Tag(music.Path(), {"--dry-run", "--tag", version});
        });
        EXPECT_EQ(end.ExitCode, 0) << end.Err;
        for (const std::uint32_t mask : events) {
            // Opening and reading are allowed, so IN_OPEN, IN_ACCESS and IN_CLOSE_NOWRITE are left
            // out of the mask. IN_CLOSE_WRITE catches a file that was opened for writing even if
            // nothing was written to it.
            EXPECT_EQ(mask & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                              IN_MOVED_FROM | IN_MOVED_TO),
                      0u)
                << "event mask " << std::hex << mask;
        }
    }
    EXPECT_EQ(StatOf(music / "Loose.mp3").st_mode & 0777, 0444u);
    // The log lies in the program's own folder, which is not watched, so its absence needs a check
    // of its own.
    EXPECT_FALSE(fs::exists(korvalin.log));
}

}  // namespace
}  // namespace korvalin
