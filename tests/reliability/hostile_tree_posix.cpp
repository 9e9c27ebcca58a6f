// Runs over trees built the way real collections go wrong: names that are not
// UTF-8, hold line breaks or use all 255 bytes, paths longer than the system
// takes, a folder of 20,000 files, link loops, dangling links, pipes and
// sockets named *.mp3, and folders the user may not read.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <filesystem>

#include "reliability/reliability_support.h"
#include "support/mp3_fixture.h"
#include "support/temp_dir.h"
#include "tagging/run_tagging.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::TempDir;

// Folders nested below `root` until the path is longer than the system takes
// (4,096 bytes); made step by step from open folders, as no single path
// reaches that deep. Returns the depth at which the path became too long.
int MakeTooDeepTree(const std::string& root, const std::string& leafFile) {
    const std::string name(200, 'd');
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    std::size_t length = root.size();
    int depth = 0;
    while (length <= 4200) {
        EXPECT_EQ(::mkdirat(fd, name.c_str(), 0755), 0);
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
        length += name.size() + 1;
        ++depth;
    }
    const int file = ::openat(fd, leafFile.c_str(), O_WRONLY | O_CREAT, 0644);
    EXPECT_GE(file, 0);
    const std::string bytes(200, '\0');
    EXPECT_EQ(::write(file, bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    ::close(file);
    ::close(fd);
    return depth;
}

// The size of the file at the bottom of a tree made by MakeTooDeepTree, or -1.
off_t DeepFileSize(const std::string& root, int depth, const std::string& leafFile) {
    const std::string name(200, 'd');
    int fd = ::open(root.c_str(), O_RDONLY | O_DIRECTORY);
    for (int i = 0; i < depth && fd >= 0; ++i) {
        const int next = ::openat(fd, name.c_str(), O_RDONLY | O_DIRECTORY);
        ::close(fd);
        fd = next;
    }
    struct stat info {};
    const bool found = fd >= 0 && ::fstatat(fd, leafFile.c_str(), &info, 0) == 0;
    if (fd >= 0) ::close(fd);
    return found ? info.st_size : -1;
}

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof address.sun_path);
    path.copy(address.sun_path, path.size());
    ASSERT_EQ(::bind(fd, reinterpret_cast<sockaddr*>(&address), sizeof address), 0);
    ::close(fd);
}

TEST(HostileTree, EveryOddNameIsTaggedOrNamedInOneEntryAndNothingHangs) {
    test::Korvalin korvalin;
    TempDir music;
    const std::string latin1 = "\xE9t\xE9 - Caf\xE9.mp3";  // "été - Café" in ISO-8859-1
    const std::string longName = "A - " + std::string(247, 'x') + ".mp3";
    ASSERT_EQ(longName.size(), 255u);
    test::WriteMp3(music / ("Odd/" + latin1));
    test::WriteMp3(music / ("Odd/" + longName));
    test::WriteMp3(music / "Odd/Line\nBreak - Song.mp3");
    fs::create_symlink("..", music / "Odd/loop");
    fs::create_symlink(music / "Odd/missing.mp3", music / "Odd/Dangling - Link.mp3");
    ASSERT_EQ(::mkfifo((music / "Odd/Pipe - Song.mp3").c_str(), 0644), 0);
    MakeSocket(music / "Odd/Sock - Song.mp3");
    constexpr int bigFolder = 20'000;
    for (int i = 0; i < bigFolder; ++i) {
        test::WriteBytes(music / ("Big/Artist - Song " + std::to_string(i) + ".mp3"),
                         std::string(200, '\0'));
    }
    const int depth = MakeTooDeepTree(music.Path(), "Deep - Song.mp3");

    const test::ProgramEnd end = korvalin.Tag(music.Path(), {"--quiet"});
    ASSERT_TRUE(end.Sound()) << end.Err;
    EXPECT_FALSE(end.TimedOut);
    EXPECT_EQ(end.ExitCode, 1) << "the entries below make the run end with status 1";

    EXPECT_EQ(test::ReadId3v1WithTagLib(music / ("Odd/" + latin1)).Artist, "été")
        << "a Latin-1 name is found, tagged, and its bytes become the tag's text";
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / ("Odd/" + longName)).Artist, "A");
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / "Big/Artist - Song 19999.mp3").Song, "Song 19999");
    EXPECT_EQ(test::ReadBytes(music / "Big/Artist - Song 0.mp3").size(), 328u);

    const std::vector<test::ErrorEntry> entries = test::ErrorEntries(test::ReadBytes(korvalin.log));
    ASSERT_EQ(entries.size(), 1u) << test::ReadBytes(korvalin.log);
    // A folder whose path is too long for the system is walked all the same,
    // from open folder to open folder, and its file tagged.
    EXPECT_EQ(DeepFileSize(music.Path(), depth, "Deep - Song.mp3"), 328)
        << "the file beyond the longest path did not get its tag";
    // The name with a line break is tagged but left out of its playlist; the
    // entry keeps to one line.
    EXPECT_EQ(entries[0].Text, music / "Odd/Line\\nBreak - Song.mp3");
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / "Odd/Line\nBreak - Song.mp3").Artist,
              "Line\nBreak");
}

TEST(HostileTree, AFolderTheUserMayNotReadIsOneEntryAndEverythingElseIsTagged) {
    TempDir music;
    TempDir logs;
    test::WriteMp3(music / "Open/Open - Song.mp3");
    test::WriteMp3(music / "Locked/Locked - Song.mp3");
    test::WriteMp3(music / "Open/Theirs - Song.mp3");
    for (const auto& entry : fs::recursive_directory_iterator(music.Path())) {
        ASSERT_EQ(::chown(entry.path().c_str(), test::Nobody, test::Nobody), 0);
    }
    ASSERT_EQ(::chown(music.Path().c_str(), test::Nobody, test::Nobody), 0);
    // A read-only file that belongs to someone else cannot be made writable.
    const std::string theirs = music / "Open/Theirs - Song.mp3";
    ASSERT_EQ(::chown(theirs.c_str(), 0, 0), 0);
    ASSERT_EQ(::chmod(theirs.c_str(), 0444), 0);
    ASSERT_EQ(::chmod((music / "Locked").c_str(), 0), 0);
    ASSERT_EQ(::chmod(logs.Path().c_str(), 0777), 0);
    const std::string theirsBytes = test::ReadBytes(theirs);

    struct QuietObserver final : RunObserver {
        void ShowStatus(const std::string&) override {}
        void ShowProgress(std::int64_t, std::int64_t) override {}
        void SetBusy(bool) override {}
    } observer;
    RunOptions options;
    options.StartFolder = music.Path();
    options.LogPath = logs / "korvalin.log";
    RunSummary summary;
    {
        test::WithoutRootRights unprivileged;
        if (!unprivileged.Active()) GTEST_SKIP() << "cannot give up root's rights";
        summary = RunTagging(options, observer, nullptr);
    }
    EXPECT_EQ(summary.Mp3Files, 2);
    EXPECT_EQ(test::ReadId3v1WithTagLib(music / "Open/Open - Song.mp3").Artist, "Open");
    EXPECT_EQ(test::ReadBytes(theirs), theirsBytes);
    const auto perText =
        test::EntriesPerText(test::ErrorEntries(test::ReadBytes(logs / "korvalin.log")));
    EXPECT_EQ(perText.at(music / "Locked"), 1);
    EXPECT_GE(perText.at(theirs), 1);
}

}  // namespace
}  // namespace korvalin
