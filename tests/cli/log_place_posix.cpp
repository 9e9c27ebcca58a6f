// Where the log and its archive go when other users may have put something
// there first: the program writes only into files and folders of the user's
// own, never through a link, and refuses (exit 2) with nothing touched.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "korvalin_binary.h"
#include "log_command_fixture.h"
#include "support/mp3_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::Nobody;
using test::ProgramResult;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Lies in the file to be protected and, in some cases, in the planted log itself. Comparing the
// protected file with it afterwards shows a write that went through a link.
const std::string Precious = "someone else's file\r\n";

// Makes `path` (a link itself, not what it leads to) another user's.
void GiveAway(const std::string& path) { ASSERT_EQ(::lchown(path.c_str(), Nobody, Nobody), 0); }

// A folder like /tmp, where every user may make files and only their own
// owner may remove or rename them.
void Share(const std::string& folder) { ASSERT_EQ(::chmod(folder.c_str(), 01777), 0); }

// Each case puts something in the place of the log beside the program, and three commands must
// then refuse it. Giving a file to another user normally takes root's rights, so the cases that
// use GiveAway depend on them.
TEST(LogPlace, TheProgramsOwnLogIsNeverWrittenThroughWhatAnotherUserPlanted) {
    const struct {
        const char* what;
        // Gets the path of the log and that of the file to be protected; a case that makes no link
        // leaves the second unused.
        std::function<void(const std::string& log, const std::string& victim)> plant;
    } cases[] = {
        {"a link to another file",
         [](const std::string& log, const std::string& victim) {
             // GiveAway changes the owner of the link alone, so the victim still belongs to the
             // user.
             fs::create_symlink(victim, log);
             GiveAway(log);
         }},
        {"a log of another user",
         [](const std::string& log, const std::string&) {
             WriteBytes(log, Precious);
             GiveAway(log);
         }},
        {"a second name of another file",
         [](const std::string& log, const std::string& victim) {
             // A hard link is the same file as the victim, with the same owner and mode. Its link
             // count of 2 is what shows that it has another name.
             fs::create_hard_link(victim, log);
         }},
        {"a folder that others may write in",
         [](const std::string& log, const std::string&) {
             // Here the log is the user's own and a regular file; the cause for refusal is the
             // folder around it.
             WriteBytes(log, Precious);
             Share(fs::path(log).parent_path());
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // The program and its folders are made anew for each case, so nothing planted earlier is
        // left over.
        const test::KorvalinBinary korvalin;
        const TempDir music, elsewhere;
        const std::string song = music / "Artist - Song.mp3";
        test::WriteMp3(song);
        const std::string songBytes = ReadBytes(song);
        const std::string victim = elsewhere / "victim";
        WriteBytes(victim, Precious);
        c.plant(korvalin.log, victim);
        // Setting the time follows a symbolic link, so in the first case the victim's time
        // changes. Its bytes, which are compared below, do not.
        test::SetLastChange(korvalin.log, 2026, 3, 5);

        for (const std::vector<std::string>& command :
             {std::vector<std::string>{"tag", music.Path(), "--quiet"},
              std::vector<std::string>{"log", "archive"},
              std::vector<std::string>{"log", "compact"}}) {
            const ProgramResult result = korvalin.Run(command);
            EXPECT_EQ(result.ExitCode, 2) << command[0] << " " << command[1] << ": " << result.Err;
            EXPECT_NE(result.Err.find("Not used: the log"), std::string::npos) << result.Err;
        }
        EXPECT_EQ(ReadBytes(victim), Precious) << "the log was written through what was planted";
        // The song's name holds an artist and a title to tag from, so unchanged bytes mean that
        // the run stopped before it tagged.
        EXPECT_TRUE(ReadBytes(song) == songBytes) << "a refused run tagged";
        EXPECT_FALSE(fs::exists(korvalin.home / "korvalin.archive"))
            << "an archive folder was made";
        EXPECT_FALSE(fs::exists(korvalin.home / "korvalin.undo")) << "an undo folder was made";
    }
}

// Unlike the log beside the program, one named with --log may lie in a folder open to all; what
// counts is whose file it is. The same name is tried with a planted link first and then free.
TEST(LogPlace, ALogNamedInASharedFolderIsWrittenOnlyWhenItIsTheUsersOwn) {
    const test::KorvalinBinary korvalin;
    const TempDir shared, music, elsewhere;
    Share(shared.Path());
    const std::string log = shared / "run.log";
    const std::string victim = elsewhere / "victim";
    WriteBytes(victim, Precious);
    fs::create_symlink(victim, log);
    GiveAway(log);

    // The music folder is empty, so the place of the log decides the outcome: the second run,
    // alike but for the link, ends with 0.
    const ProgramResult planted = korvalin.Run({"tag", music.Path(), "--quiet", "--log", log});
    EXPECT_EQ(planted.ExitCode, 2) << planted.Err;
    EXPECT_EQ(ReadBytes(victim), Precious) << "the log was written through the planted link";

    // This removes the link and not the file it leads to, which leaves the name free for the next
    // run.
    fs::remove(log);
    const ProgramResult own = korvalin.Run({"tag", music.Path(), "--quiet", "--log", log});
    EXPECT_EQ(own.ExitCode, 0) << own.Err;
    struct stat made {};
    // lstat looks at the entry itself; stat would judge a link by the file behind it.
    ASSERT_EQ(::lstat(log.c_str(), &made), 0);
    EXPECT_TRUE(S_ISREG(made.st_mode) && made.st_uid == ::geteuid()) << "the log is not the user's";
}

// The log is the user's own in a shared folder, which the test above shows to be accepted. What
// differs between the cases is the archive folder beside it, so the refusal has to come from
// there.
TEST(LogPlace, AnArchiveFolderIsNeverTakenOverFromSomeoneElse) {
    const struct {
        const char* what;
        std::function<void(const std::string& folder, const std::string& victim)> plant;
    } cases[] = {
        {"another user's folder with a link named like the day's archive",
         [](const std::string& folder, const std::string& victim) {
             fs::create_directory(folder);
             // The link has the very name that a log last changed on 5 March 2026 gets in its
             // archive, so an archive opened without a check would write into the victim.
             fs::create_symlink(victim, folder + "/run 2026-03-05 .log");
             GiveAway(folder + "/run 2026-03-05 .log");
             GiveAway(folder);
         }},
        {"another user's empty folder",
         [](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             GiveAway(folder);
         }},
        {"a link to a folder",
         [](const std::string& folder, const std::string& victim) {
             // The link leads to the folder that holds the victim. An archive made through it
             // would turn up there, where the last check of the loop looks.
             fs::create_directory_symlink(fs::path(victim).parent_path(), folder);
             GiveAway(folder);
         }},
        {"a folder of the user's own that others may write in",
         [](const std::string& folder, const std::string&) {
             fs::create_directory(folder);
             // The mode is set separately because the umask cuts the one that a new folder gets.
             ASSERT_EQ(::chmod(folder.c_str(), 0777), 0);
         }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        const test::KorvalinBinary korvalin;
        const TempDir shared, elsewhere;
        Share(shared.Path());
        const std::string log = shared / "run.log";
        WriteBytes(log, "--> entry\r\n");
        test::SetLastChange(log, 2026, 3, 5);
        const std::string victim = elsewhere / "victim";
        WriteBytes(victim, Precious);
        c.plant(shared / "run.archive", victim);

        const ProgramResult result = korvalin.Run({"log", "archive", "--log", log});
        EXPECT_EQ(result.ExitCode, 2) << result.Err;
        // The message has to name the archive folder, since the log itself is in order.
        EXPECT_NE(result.Err.find(shared / "run.archive"), std::string::npos) << result.Err;
        EXPECT_EQ(ReadBytes(victim), Precious) << "the archive was written through a link";
        EXPECT_EQ(ReadBytes(log), "--> entry\r\n") << "the log was touched";
        EXPECT_FALSE(fs::exists(elsewhere / "run 2026-03-05 .log")) << "an archive was made there";
    }
}

}  // namespace
}  // namespace korvalin
