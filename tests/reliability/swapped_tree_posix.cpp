// A tree that its owner changes while runs go on over it: a folder swapped for
// a link to a folder outside and back, files swapped for links to files
// outside and back, over and over, as fast as the system allows. Whatever the
// timing, no file outside the start folder may change, and no playlist may
// appear there; as root, and as an ordinary user whose own files lie outside.
#include <fcntl.h>
#include <grp.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <filesystem>
#include <thread>

#include "reliability/reliability_support.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

constexpr int FilesPerFolder = 25;
constexpr int RunsPerVersion = 40;

std::string SongName(int i) { return "Artist - Song " + std::to_string(i) + ".mp3"; }

// Drops to `uid` (when not 0) in a child process that is about to run `work`.
void BecomeUser(uid_t uid) {
    if (uid == 0) return;
    if (::setgroups(0, nullptr) != 0 || ::setgid(uid) != 0 || ::setuid(uid) != 0) ::_exit(126);
}

// Swaps `name` in `folder` for a link to `target` and back until killed.
[[noreturn]] void SwapUntilKilled(uid_t uid,
                                  const std::vector<std::pair<std::string, std::string>>& swaps) {
    BecomeUser(uid);
    for (;;) {
        for (const auto& [entry, target] : swaps) {
            const std::string aside = fs::path(entry).parent_path() / ".aside";
            if (::rename(entry.c_str(), aside.c_str()) != 0) continue;
            [[maybe_unused]] const int linked = ::symlink(target.c_str(), entry.c_str());
            std::this_thread::yield();
            ::unlink(entry.c_str());
            [[maybe_unused]] const int back = ::rename(aside.c_str(), entry.c_str());
        }
    }
}

// Runs the program as `uid`; false when it did not end by itself within a minute.
bool RunAs(uid_t uid, const std::vector<std::string>& arguments) {
    std::vector<char*> argv;
    for (const std::string& argument : arguments)
        argv.push_back(const_cast<char*>(argument.c_str()));
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        BecomeUser(uid);
        const int null = ::open("/dev/null", O_RDWR);
        ::dup2(null, 0), ::dup2(null, 1), ::dup2(null, 2);
        ::execv(argv[0], argv.data());
        ::_exit(127);
    }
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    int status = 0;
    while (::waitpid(child, &status, WNOHANG) == 0) {
        if (std::chrono::steady_clock::now() > deadline) {
            ::kill(child, SIGKILL);
            ::waitpid(child, &status, 0);
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return WIFEXITED(status) && WEXITSTATUS(status) <= 1;
}

class SwappedTree : public testing::TestWithParam<uid_t> {};

TEST_P(SwappedTree, NothingOutsideTheStartFolderChanges) {
    const uid_t user = GetParam();
    if (user != 0 && ::geteuid() != 0) GTEST_SKIP() << "needs root to act as another user";
    TempDir base;
    const std::string music = base / "music";
    const std::string outside = base / "outside";
    for (const char* folder : {"Album", "Files"}) {
        for (int i = 0; i < FilesPerFolder; ++i) {
            test::WriteMp3(music + "/" + folder + "/" + SongName(i));
            // The user's own files elsewhere, which a run over music must never touch.
            test::Mp3Fixture victim;
            victim.Id3v1 = test::TagValues{"Victim", "Untouched", "Elsewhere"};
            test::WriteMp3(outside + "/" + folder + "/" + SongName(i), victim);
        }
    }
    test::Korvalin korvalin;
    if (user != 0) {
        for (const auto& entry : fs::recursive_directory_iterator(base.Path())) {
            ASSERT_EQ(::lchown(entry.path().c_str(), user, user), 0);
        }
        ASSERT_EQ(::chown(base.Path().c_str(), user, user), 0);
        // The program's own log lies in a folder of the user's own.
        ASSERT_EQ(::chown(korvalin.home.Path().c_str(), user, user), 0);
    }
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::recursive_directory_iterator(outside)) {
        if (entry.is_regular_file()) before[entry.path()] = test::ReadBytes(entry.path());
    }
    const std::vector<std::string> outsideNames = test::TreeNames(outside);

    std::vector<std::pair<std::string, std::string>> swaps = {
        {music + "/Album", outside + "/Album"}};
    for (int i = 0; i < FilesPerFolder; i += 3) {
        swaps.emplace_back(music + "/Files/" + SongName(i), outside + "/Files/" + SongName(i));
    }
    const pid_t swapper = ::fork();
    ASSERT_GE(swapper, 0);
    if (swapper == 0) SwapUntilKilled(user, swaps);

    int unsound = 0;
    for (const char* version : {"id3v1", "id3v2"}) {
        for (int run = 0; run < RunsPerVersion; ++run) {
            if (!RunAs(user, korvalin.TagArguments(music, {"--quiet", "--tag", version})))
                ++unsound;
        }
    }
    ::kill(swapper, SIGKILL);
    ::waitpid(swapper, nullptr, 0);

    EXPECT_EQ(unsound, 0) << "runs that crashed, hung or could not start";
    EXPECT_EQ(test::TreeNames(outside), outsideNames) << "something was written outside";
    for (const auto& [path, bytes] : before) {
        EXPECT_EQ(test::ReadBytes(path), bytes) << path << " was changed through a link";
        struct stat info {};
        ASSERT_EQ(::stat(path.c_str(), &info), 0);
        EXPECT_EQ(info.st_mode & 07777, 0644u) << path;
    }
}

INSTANTIATE_TEST_SUITE_P(AsRootAndAsAnOrdinaryUser, SwappedTree, testing::Values(0u, test::Nobody),
                         [](const testing::TestParamInfo<uid_t>& info) {
                             return info.param == 0 ? "Root" : "OrdinaryUser";
                         });

}  // namespace
}  // namespace korvalin
