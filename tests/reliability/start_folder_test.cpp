// Trees made by someone else, tried as an attacker would: names with blanks,
// links where files, folders and playlists should be, folders renamed during
// the run, a second run at once. Nothing outside the start folder may change,
// and what a run reports must be what it did.
#include <gtest/gtest.h>
#include <sys/inotify.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>

#include "base/error.h"
#include "id3v2/id3v2_tag.h"
#include "platform/run_lock.h"
#include "reliability/reliability_support.h"
#include "support/run_program.h"
#include "tagging/run_tagging.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

struct QuietObserver : RunObserver {
    void ShowStatus(const std::string&) override {}
    void ShowProgress(std::int64_t, std::int64_t) override {}
    void SetBusy(bool) override {}
};

RunSummary RunIn(const std::string& folder, const std::string& log,
                 TagVersion version = TagVersion::Id3v1, RunObserver* observer = nullptr) {
    RunOptions options;
    options.StartFolder = folder;
    options.LogPath = log;
    options.TagVersion = version;
    QuietObserver quiet;
    Id3v2Tag id3v2;
    TagObjectFor<Id3v2Tag> id3v2Object(id3v2);
    return RunTagging(options, observer != nullptr ? *observer : quiet, &id3v2Object);
}

std::string Log(const std::string& path) { return test::ReadBytes(path); }

struct stat StatOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::lstat(path.c_str(), &info), 0) << path;
    return info;
}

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
    EXPECT_EQ(end.ExitCode, 1) << "the link outside is one entry";

    EXPECT_EQ(test::ReadBytes(secret), secretBytes) << "the file behind the refused link changed";
    EXPECT_EQ(test::ReadBytes(dir / "Music/Other - Song.mp3"), siblingBytes)
        << "the sibling folder without the blank was tagged";
    EXPECT_EQ(test::ReadId3v1WithTagLib(start + "/Band - Song.mp3 ").Artist, "Band");
    EXPECT_EQ(test::ReadId3v1WithTagLib(start + "/Album /Band - Track.mp3").Album, "Album");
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
    fs::create_symlink(music / "Rock", music / "Rock/Live");
    test::WriteMp3(music / "Pop/Duo - Hit.mp3");

    const RunSummary summary = RunIn(music.Path(), logs / "korvalin.log");

    EXPECT_EQ(test::ReadBytes(target), "not a playlist\n") << "written through the playlist's link";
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
    EXPECT_EQ(perText,
              (std::map<std::string, int>{{music / "Out", 1}, {music / "Rock/AllRock.m3u", 1}}))
        << Log(logs / "korvalin.log");
}

// Renames a first-level folder away when the run takes up its second file.
struct RenamingObserver final : QuietObserver {
    std::string from, to;
    void ShowProgress(std::int64_t current, std::int64_t) override {
        if (current == 1) {
            ASSERT_EQ(::rename(from.c_str(), to.c_str()), 0);
        }
    }
};

TEST(StartFolder, AFolderRenamedDuringTheRunIsNotMadeAgain) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - One.mp3");
    test::WriteMp3(music / "Rock/A - Two.mp3");
    RenamingObserver observer;
    observer.from = music / "Rock";
    observer.to = music / "Gone";

    const RunSummary summary =
        RunIn(music.Path(), logs / "korvalin.log", TagVersion::Id3v1, &observer);

    EXPECT_EQ(test::TreeNames(music.Path()),
              (std::vector<std::string>{"Gone/", "Gone/A - One.mp3", "Gone/A - Two.mp3"}))
        << "a folder or a playlist was made";
    EXPECT_EQ(summary.FilesWritten, 2) << "the files went on being tagged where they are";
    const auto perText = test::EntriesPerText(test::ErrorEntries(Log(logs / "korvalin.log")));
    EXPECT_EQ(perText, (std::map<std::string, int>{{music / "Rock/AllRock.m3u", 1}}))
        << Log(logs / "korvalin.log");
}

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
    for (const Case& c :
         {Case{dir.Path(), "Music"}, Case{dir / "Music", "."}, Case{dir / "Music/Rock", "./../"}}) {
        SCOPED_TRACE("korvalin tag " + c.folder + " in " + c.cwd);
        fs::remove(dir / "Music/Rock/AllRock.m3u");
        const test::ProgramResult result = test::RunProgram(
            {"/usr/bin/env", "-C", c.cwd, korvalin.binary, "tag", c.folder, "--quiet"});
        EXPECT_EQ(result.ExitCode, 0) << result.Err;
        EXPECT_EQ(test::ReadBytes(dir / "Music/Rock/AllRock.m3u"), dir / "Music/Rock/A - B.mp3\r\n")
            << "playlist entries name the files from anywhere";
        EXPECT_EQ(test::ReadId3v1WithTagLib(dir / "Music/Loose - Song.mp3").Album, "Music");
    }
}

TEST(StartFolder, TheRootOfTheFileSystemIsRefusedLikeAnEmptyFolder) {
    TempDir links, logs;
    fs::create_directory_symlink("/", links / "root");
    for (const std::string& folder :
         std::vector<std::string>{"/", "//", "/tmp/..", links / "root", " "}) {
        SCOPED_TRACE("\"" + folder + "\"");
        try {
            RunIn(folder, logs / "korvalin.log");
            ADD_FAILURE() << "the run started";
        } catch (const Failure& failure) {
            EXPECT_EQ(failure.Record().Number, errors::PathNotFound);
        }
    }
    EXPECT_FALSE(fs::exists(logs / "korvalin.log")) << "a refused run wrote its log";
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
    for (const Held& held : {Held{music.Path(), korvalin.home / "elsewhere.log", music.Path()},
                             Held{music / "Rock", korvalin.home / "elsewhere.log", music / "Rock"},
                             Held{other.Path(), korvalin.log, korvalin.log}}) {
        SCOPED_TRACE("held: " + held.folder + " and " + held.log);
        const std::string logBefore = Log(korvalin.log);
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
    EXPECT_EQ(korvalin.Tag(music.Path(), {"--quiet"}).ExitCode, 0) << "the locks are free again";
}

TEST(StartFolder, AReplacedPlaylistKeepsItsOwnerGroupAndMode) {
    TempDir music, logs;
    test::WriteMp3(music / "Rock/A - B.mp3");
    const std::string playlist = music / "Rock/AllRock.m3u";
    test::WriteBytes(playlist, "old\r\n");
    ASSERT_EQ(::chown(playlist.c_str(), test::Nobody, test::Nobody), 0);
    ASSERT_EQ(::chmod(playlist.c_str(), 0640), 0);
    RunIn(music.Path(), logs / "korvalin.log");
    const struct stat info = StatOf(playlist);
    EXPECT_EQ(test::ReadBytes(playlist), music / "Rock/A - B.mp3\r\n");
    EXPECT_EQ(info.st_uid, test::Nobody);
    EXPECT_EQ(info.st_gid, test::Nobody);
    EXPECT_EQ(info.st_mode & 07777, 0640u);
}

// A rerun over a collection it has tagged writes nothing and says so, however
// the values compare with what a tag can hold.
TEST(StartFolder, ARerunWritesNothingAndCountsEveryFileUnchanged) {
    const std::string longName = "A song title that is longer than thirty characters";
    struct Case {
        TagVersion version;
        std::string album, file;
    };
    for (const Case& c :
         {Case{TagVersion::Id3v2, "An album whose name is longer than thirty",
               "Artist - " + longName + ".mp3"},
          Case{TagVersion::Id3v1, "\xD0\x9C\xD1\x83\xD0\xB7\xD1\x8B\xD0\xBA\xD0\xB0",
               "\xC5\x81\xC3\xB3"
               "d\xC5\xBA - \xE6\x9D\xB1\xE4\xBA\xAC.mp3"}}) {
        SCOPED_TRACE(c.file);
        TempDir music, logs;
        const std::string path = music / (c.album + "/" + c.file);
        test::WriteMp3(path);
        EXPECT_EQ(RunIn(music.Path(), logs / "korvalin.log", c.version).FilesWritten, 1);
        const timespec old[2] = {{1000000000, 0}, {1000000000, 0}};
        ASSERT_EQ(::utimensat(AT_FDCWD, path.c_str(), old, 0), 0);
        const std::string bytes = test::ReadBytes(path);

        const RunSummary rerun = RunIn(music.Path(), logs / "korvalin.log", c.version);
        EXPECT_EQ(rerun.FilesWritten, 0);
        EXPECT_EQ(rerun.FilesUnchanged, 1);
        EXPECT_EQ(test::ReadBytes(path), bytes);
        EXPECT_EQ(StatOf(path).st_mtim.tv_sec, old[1].tv_sec) << "saved again";
    }
}

// The events a folder watch reports while `action` runs.
std::vector<std::uint32_t> WatchedEvents(const std::vector<std::string>& folders,
                                         const std::function<void()>& action) {
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    EXPECT_GE(watch, 0);
    for (const std::string& folder : folders) {
        EXPECT_GE(::inotify_add_watch(watch, folder.c_str(), IN_ALL_EVENTS), 0) << folder;
    }
    action();
    std::vector<std::uint32_t> events;
    alignas(inotify_event) char buffer[64 * 1024];
    for (ssize_t got; (got = ::read(watch, buffer, sizeof buffer)) > 0;) {
        for (ssize_t at = 0; at < got;) {
            const auto* event = reinterpret_cast<const inotify_event*>(buffer + at);
            events.push_back(event->mask);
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
    test::WriteBytes(music / "Rock/.Band - Song.mp3.korvalin-a1B2c3", "left over");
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
            EXPECT_EQ(mask & (IN_CLOSE_WRITE | IN_MODIFY | IN_ATTRIB | IN_CREATE | IN_DELETE |
                              IN_MOVED_FROM | IN_MOVED_TO),
                      0u)
                << "event mask " << std::hex << mask;
        }
    }
    EXPECT_EQ(StatOf(music / "Loose.mp3").st_mode & 0777, 0444u);
    EXPECT_FALSE(fs::exists(korvalin.log));
}

}  // namespace
}  // namespace korvalin
