/*
 * Runs the file search and PathExists against entries found on POSIX systems: dot files, FIFOs,
 * sockets, links, names that are not UTF-8 and folders that may not be read. Most tests build a
 * tree in a TempDir, search it through Find and compare sorted relative paths, because the order
 * in which a system lists a folder is not fixed. The UnreadableFolder tests search with root's
 * rights given up and check the results after these are back.
 */
#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <optional>
#include <string>
#include <vector>

#include "file_search_helpers.h"
#include "platform/file_search.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace fs = std::filesystem;

namespace korvalin {
namespace {

using namespace search_test;
using test::TempDir;
using test::WriteBytes;

// A failed assertion in this helper returns from the helper alone; the calling test is marked as
// failed but goes on.
void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    // Strictly less leaves room for the closing NUL, which the copy below takes along. On Linux
    // sun_path has 108 bytes, so a path may have at most 107.
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    // bind creates the socket's entry in the folder, and it stays there after close. The result is
    // kept so that the descriptor is closed before the assertion can return.
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    ASSERT_EQ(bound, 0) << path;
}

TEST(SearchFiles, HiddenEntriesAreNeverListed) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");
    WriteBytes(dir / ".hidden.mp3", "h");
    WriteBytes(dir / ".Hidden/f.mp3", "f");
    // A visible folder and file below a hidden folder must stay out as well: the search does not
    // enter .Hidden at all.
    WriteBytes(dir / ".Hidden/Visible/g.mp3", "g");
    WriteBytes(dir / "Sub/.x.mp3", "x");
    WriteBytes(dir / "Sub/y.mp3", "y");

    EXPECT_EQ(Sorted(Find(dir.Path(), allFiles)), (Paths{"Sub/y.mp3", "a.mp3"}));
    EXPECT_EQ(Sorted(Find(dir.Path(), FoldersAnd("*"))), (Paths{"Sub", "Sub/y.mp3", "a.mp3"}));
    // Even a mask that begins with a dot does not bring hidden files back.
    EXPECT_EQ(Find(dir.Path(), FilesMatching(".*")), Paths{});
}

TEST(SearchFiles, TheFolderIsTakenAsSpelledBlanksIncluded) {
    TempDir dir;
    WriteBytes(dir / "Music/a.mp3", "a");
    WriteBytes(dir / "Music /b.mp3", "b");
    // Full paths are compared here, so the "Music/" case also shows that a trailing slash is not
    // doubled in the results.
    const std::pair<std::string, Paths> cases[] = {
        {dir / "Music", {dir / "Music/a.mp3"}},
        {dir / "Music/", {dir / "Music/a.mp3"}},
        // A blank is part of a name: "Music " is another folder than "Music".
        {dir / "Music ", {dir / "Music /b.mp3"}},
    };
    for (const auto& [folder, expected] : cases) {
        Paths files;
        std::int64_t count = 0;
        SearchFiles(files, count, folder, true, false, "", "");
        EXPECT_EQ(files, expected) << "Folder \"" << folder << "\"";
    }
}

TEST(SearchFiles, SubfolderNamesKeepTheirBlanks) {
    TempDir dir;
    WriteBytes(dir / "Band /a.mp3", "a");
    WriteBytes(dir / " Band/b.mp3", "b");
    EXPECT_EQ(Sorted(Find(dir.Path(), allFiles)), (Paths{" Band/b.mp3", "Band /a.mp3"}));
}

TEST(SearchFiles, SystemEntriesAreSkippedWithoutBeingOpened) {
    TempDir dir;
    WriteBytes(dir / "real.mp3", "r");
    // Opening a FIFO for reading would wait for a writer that never comes.
    MakeFifo(dir / "x.mp3");
    MakeFolder(dir / "Sub");
    MakeFifo(dir / "Sub/y.mp3");
    MakeSocket(dir / "s.mp3");
    // A link is judged by its target: the one to a FIFO is skipped like the FIFO, the dangling
    // ones have no target, and the one to real.mp3 is listed under its own name.
    fs::create_symlink(dir / "x.mp3", dir / "link-to-fifo.mp3");
    fs::create_symlink(dir / "gone.mp3", dir / "dangling.mp3");
    fs::create_symlink(dir / "gone", dir / "DanglingFolder");
    fs::create_symlink(dir / "real.mp3", dir / "link-to-real.mp3");

    EXPECT_EQ(Sorted(Find(dir.Path(), FilesMatching("*.mp3"))),
              (Paths{"link-to-real.mp3", "real.mp3"}));
    EXPECT_EQ(Sorted(Find(dir.Path(), FoldersAnd("*"))),
              (Paths{"Sub", "link-to-real.mp3", "real.mp3"}));
}

TEST(SearchFiles, LinksToFoldersAreNotWalkedSoEachFolderIsListedOnce) {
    TempDir dir;
    TempDir outside;
    WriteBytes(dir / "a.mp3", "a");
    WriteBytes(dir / "Sub/b.mp3", "b");
    WriteBytes(dir / "Sub/Deep/c.mp3", "c");
    // These three links lead back to a folder above them. Following them would list files again
    // under longer paths, such as Sub/loop/a.mp3, and could go round without end.
    fs::create_directory_symlink(dir.Path(), dir / "Sub/loop");
    fs::create_directory_symlink(dir / "Sub", dir / "Sub/self");
    fs::create_directory_symlink(dir / "Sub", dir / "Sub/Deep/up");
    // Links to a folder outside are not walked either.
    WriteBytes(outside / "z.mp3", "z");
    fs::create_directory_symlink(outside.Path(), dir / "Out1");
    // A link to a file counts as the file.
    fs::create_symlink(dir / "a.mp3", dir / "Sub/alias.mp3");

    const Paths found = Find(dir.Path(), allFiles);
    EXPECT_EQ(Sorted(found), (Paths{"Sub/Deep/c.mp3", "Sub/alias.mp3", "Sub/b.mp3", "a.mp3"}))
        << "each real folder is listed once, under its real path";
}

TEST(SearchFiles, NamesThatAreNotUtf8ComeBackByteForByte) {
    TempDir dir;
    const std::string file = "caf\xE9 \xFF.mp3";
    const std::string folder = "\xC0\xC1\xFE";
    WriteBytes(dir / file, "1");
    WriteBytes(dir / (folder + "/" + file), "2");

    EXPECT_EQ(Sorted(Find(dir.Path(), FilesMatching("*.mp3"))), (Paths{file, folder + "/" + file}));
    // Each "?" stands for one byte even where it is not valid text: the first matches \xE9, the
    // second \xFF.
    EXPECT_EQ(Sorted(Find(dir.Path(), FilesMatching("caf? ?.mp3"))),
              (Paths{file, folder + "/" + file}));
}

// Takes away the right of every user but the owner to enter and list a folder.
// Root may still list it, so the search then runs without root's rights.
class UnreadableFolder : public ::testing::Test {
  protected:
    // The top folder is opened to other users, as the search runs under another user's id and must
    // be able to list it. Locked is closed last, after its file is in place; that file would show
    // up in the results if the folder were read after all.
    void SetUp() override {
        fs::permissions(dir.Path(), fs::perms::owner_all | fs::perms::group_read |
                                        fs::perms::group_exec | fs::perms::others_read |
                                        fs::perms::others_exec);
        WriteBytes(dir / "a.mp3", "a");
        WriteBytes(dir / "Locked/hidden-from-us.mp3", "l");
        WriteBytes(dir / "Open/b.mp3", "b");
        WriteBytes(dir / "Open/Deeper/c.mp3", "c");
        WriteBytes(dir / "Zed/d.mp3", "d");
        fs::permissions(dir / "Locked", fs::perms::owner_all);
    }

    // Skips the test when the folder can still be listed by this process.
    bool CannotMakeUnreadable() {
        // Must be called while root's rights are given up, since the answer depends on the ids in
        // force. True means that the folder could still be listed, and the caller then skips.
        DIR* probe = ::opendir((dir / "Locked").c_str());
        if (probe == nullptr) return false;
        ::closedir(probe);
        return true;
    }

    TempDir dir;
    // In byte order, as Sorted gives it: capitals come before small letters, so "Open/Deeper"
    // precedes "Open/b.mp3".
    const Paths reachable = {"Open/Deeper/c.mp3", "Open/b.mp3", "Zed/d.mp3", "a.mp3"};
};

TEST_F(UnreadableFolder, IsReportedOnceAndTheSearchGoesOn) {
    struct Report {
        std::string folder;
        ErrorRecord error;
    };
    // Declared outside the block so that the results outlive it and are checked after the guard
    // has ended.
    std::vector<Report> reports;
    Paths found;
    {
        const test::WithoutRootRights nobody;
        if (!nobody.Active()) GTEST_SKIP() << "cannot drop root privileges (seteuid 65534)";
        if (CannotMakeUnreadable()) GTEST_SKIP() << "this user can list a folder of mode 0700";
        found =
            Find(dir.Path(), allFiles, [&](const std::string& folder, const ErrorRecord& error) {
                reports.push_back({folder, error});
            });
    }
    EXPECT_EQ(Sorted(found), reachable);
    // Fatal, because the lines below read reports[0].
    ASSERT_EQ(reports.size(), 1u);
    EXPECT_EQ(reports[0].folder, dir / "Locked");
    EXPECT_EQ(reports[0].error.Number, errors::PermissionDenied);
    EXPECT_EQ(reports[0].error.Source, "SearchFiles");
    EXPECT_NE(reports[0].error.Description.find(dir / "Locked"), std::string::npos)
        << reports[0].error.Description;
}

TEST_F(UnreadableFolder, WithoutAHandlerRaisesAfterTheSearchKeepingWhatWasFound) {
    Paths files;
    std::int64_t count = 0;
    std::optional<ErrorRecord> raised;
    {
        const test::WithoutRootRights nobody;
        if (!nobody.Active()) GTEST_SKIP() << "cannot drop root privileges (seteuid 65534)";
        if (CannotMakeUnreadable()) GTEST_SKIP() << "this user can list a folder of mode 0700";
        try {
            // files and count are filled through references, so what was found survives the
            // exception. Finding every reachable file afterwards shows that the search passed
            // Locked before it raised.
            SearchFiles(files, count, dir.Path(), true, false, "", "");
        } catch (const Failure& failure) {
            raised = failure.Record();
        }
    }
    ASSERT_TRUE(raised.has_value()) << "the unreadable folder went unreported";
    EXPECT_EQ(raised->Number, errors::PermissionDenied);
    EXPECT_NE(raised->Description.find(dir / "Locked"), std::string::npos) << raised->Description;
    EXPECT_EQ(count, static_cast<std::int64_t>(files.size()));
    EXPECT_EQ(Sorted(Relative(files, dir.Path())), reachable);
}

TEST(PathExists, FindsEntriesAndMatchesWildcardsInTheLastComponent) {
    TempDir dir;
    WriteBytes(dir / "Music/Harbour.mp3", "h");
    WriteBytes(dir / "Music/.hidden", "x");
    WriteBytes(dir / "Music/[a].mp3", "a");
    WriteBytes(dir / "a*b/c.mp3", "c");
    MakeFolder(dir / "Empty");
    // SearchFiles leaves a FIFO out, but PathExists must report it: there the question is whether
    // the name leads to something.
    MakeFifo(dir / "Music/pipe.mp3");
    fs::create_symlink(dir / "gone.mp3", dir / "Music/dangling.mp3");

    struct Case {
        std::string path;
        bool exists;
    };
    const std::vector<Case> cases = {
        {dir / "Music/Harbour.mp3", true},
        {dir / "Music", true},
        {dir / "Music/", true},
        {dir / "Music/Harbour.mp3/", true},
        {dir / "Music//", true},
        {dir / "Music/harbour.mp3", false},
        {dir / "Missing", false},
        {dir / "Music/.hidden", true},
        {dir / "Music/pipe.mp3", true},
        {dir / "Music/dangling.mp3", false},
        {"", false},
        {"/", true},
        {dir / "Music/*.mp3", true},
        {dir / "Music/*.ogg", false},
        {dir / "Music/Harb?ur.mp3", true},
        {dir / "Music/H?.mp3", false},
        {dir / "Music/.h*", true},
        {dir / "Mus*", true},
        {dir / "Mus*/", true},
        {dir / "Empty/*", false},
        // Only "*" and "?" are wildcards, and only in the last component.
        {dir / "Music/[a].mp3", true},
        {dir / "Music/[H]arbour.mp3", false},
        {dir / "a*b/c.mp3", true},
        {dir / "a*/c.mp3", false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(PathExists(c.path), c.exists) << "path \"" << c.path << "\"";
    }
}

}  // namespace
}  // namespace korvalin
