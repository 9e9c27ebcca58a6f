#include "platform/file_search.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace fs = std::filesystem;

namespace korvalin {
namespace {

using test::TempDir;
using test::WriteBytes;

using Paths = std::vector<std::string>;

// Paths under `root`, written relative to it.
Paths Relative(const Paths& files, const std::string& root) {
    Paths relative;
    for (const std::string& file : files) {
        EXPECT_EQ(file.rfind(root + "/", 0), 0u) << file << " is not below " << root;
        relative.push_back(file.substr(root.size() + 1));
    }
    return relative;
}

Paths Sorted(Paths paths) {
    std::sort(paths.begin(), paths.end());
    return paths;
}

struct SearchOptions {
    bool recursive;
    bool includeFolders;
    std::string pattern;
    std::string masks;
};

// Every file below a folder; its folders and the files that match `pattern`;
// the files that match `masks`.
const SearchOptions allFiles{true, false, "", ""};
SearchOptions FoldersAnd(std::string pattern) { return {true, true, std::move(pattern), ""}; }
SearchOptions FilesMatching(std::string masks) { return {true, false, "", std::move(masks)}; }

// What SearchFiles finds under the folder, relative to it, in result order.
Paths Find(const std::string& folder, const SearchOptions& options,
           const UnlistedFolderHandler& onUnlisted = {}) {
    Paths files;
    std::int64_t count = 0;
    SearchFiles(files, count, folder, options.recursive, options.includeFolders, options.pattern,
                options.masks, onUnlisted);
    EXPECT_EQ(count, static_cast<std::int64_t>(files.size())) << "count and list disagree";
    return Relative(files, folder);
}

void MakeFolder(const std::string& path) { fs::create_directories(path); }

void MakeFifo(const std::string& path) { ASSERT_EQ(::mkfifo(path.c_str(), 0644), 0) << path; }

void MakeSocket(const std::string& path) {
    const int fd = ::socket(AF_UNIX, SOCK_STREAM, 0);
    ASSERT_GE(fd, 0);
    sockaddr_un address{};
    address.sun_family = AF_UNIX;
    ASSERT_LT(path.size(), sizeof(address.sun_path));
    std::memcpy(address.sun_path, path.c_str(), path.size() + 1);
    const int bound = ::bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof(address));
    ::close(fd);
    ASSERT_EQ(bound, 0) << path;
}

// The non-hidden names of a folder in the order the system lists them.
Paths ListingOrder(const std::string& folder) {
    Paths names;
    DIR* dir = ::opendir(folder.c_str());
    if (dir == nullptr) return names;
    while (const dirent* entry = ::readdir(dir)) {
        if (entry->d_name[0] != '.') names.emplace_back(entry->d_name);
    }
    ::closedir(dir);
    return names;
}

TEST(SearchFiles, NotRecursiveListsOnlyTheFoldersOwnFiles) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");
    WriteBytes(dir / "b.txt", "b");
    WriteBytes(dir / "Sub/c.mp3", "c");
    MakeFolder(dir / "Empty");

    EXPECT_EQ(Sorted(Find(dir.Path(), {false, false, "", ""})), (Paths{"a.mp3", "b.txt"}));
    EXPECT_EQ(Sorted(Find(dir.Path(), {false, true, "*", ""})),
              (Paths{"Empty", "Sub", "a.mp3", "b.txt"}));
}

TEST(SearchFiles, ListsOwnEntriesFirstThenEachSubfolderDepthFirst) {
    TempDir dir;
    for (const char* path :
         {"a.mp3", "b.mp3", "c.mp3", "d.mp3", "Sub1/e.mp3", "Sub1/f.mp3", "Sub1/Deep/g.mp3",
          "Sub1/Deep/h.mp3", "Sub1/Deep/Deeper/i.mp3", "Sub1/Other/j.mp3", "Sub2/k.mp3",
          "Sub2/Inner/l.mp3", "Sub3/m.mp3", "Sub3/n.mp3"}) {
        WriteBytes(dir / path, path);
    }

    const Paths found = Find(dir.Path(), FoldersAnd("*"));
    EXPECT_EQ(Sorted(found), (Paths{"Sub1",
                                    "Sub1/Deep",
                                    "Sub1/Deep/Deeper",
                                    "Sub1/Deep/Deeper/i.mp3",
                                    "Sub1/Deep/g.mp3",
                                    "Sub1/Deep/h.mp3",
                                    "Sub1/Other",
                                    "Sub1/Other/j.mp3",
                                    "Sub1/e.mp3",
                                    "Sub1/f.mp3",
                                    "Sub2",
                                    "Sub2/Inner",
                                    "Sub2/Inner/l.mp3",
                                    "Sub2/k.mp3",
                                    "Sub3",
                                    "Sub3/m.mp3",
                                    "Sub3/n.mp3",
                                    "a.mp3",
                                    "b.mp3",
                                    "c.mp3",
                                    "d.mp3"}));

    // Each folder's entries form one block: its own entries, in listing order,
    // then everything below its subfolders, one subfolder after the other.
    std::set<std::string> folders = {""};
    for (const std::string& path : found) {
        for (std::size_t slash = path.find('/'); slash != std::string::npos;
             slash = path.find('/', slash + 1)) {
            folders.insert(path.substr(0, slash + 1));
        }
    }
    for (const std::string& folder : folders) {
        SCOPED_TRACE("folder \"" + folder + "\"");
        Paths own;
        std::vector<std::size_t> below;
        for (std::size_t i = 0; i < found.size(); ++i) {
            if (found[i].rfind(folder, 0) != 0) continue;
            below.push_back(i);
            const bool isOwn = found[i].find('/', folder.size()) == std::string::npos;
            if (isOwn) {
                own.push_back(found[i].substr(folder.size()));
                EXPECT_EQ(below.size(), own.size()) << found[i] << " comes after deeper entries";
            }
        }
        ASSERT_FALSE(below.empty());
        EXPECT_EQ(below.back() - below.front() + 1, below.size()) << "the block is interrupted";
        EXPECT_EQ(own, ListingOrder(dir.Path() + "/" + folder));
    }
}

TEST(SearchFiles, HiddenEntriesAreNeverListed) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");
    WriteBytes(dir / ".hidden.mp3", "h");
    WriteBytes(dir / ".Hidden/f.mp3", "f");
    WriteBytes(dir / ".Hidden/Visible/g.mp3", "g");
    WriteBytes(dir / "Sub/.x.mp3", "x");
    WriteBytes(dir / "Sub/y.mp3", "y");

    EXPECT_EQ(Sorted(Find(dir.Path(), allFiles)), (Paths{"Sub/y.mp3", "a.mp3"}));
    EXPECT_EQ(Sorted(Find(dir.Path(), FoldersAnd("*"))), (Paths{"Sub", "Sub/y.mp3", "a.mp3"}));
    EXPECT_EQ(Find(dir.Path(), FilesMatching(".*")), Paths{});
}

TEST(SearchFiles, IncludeFoldersPatternAndMasksChooseTheEntries) {
    TempDir dir;
    for (const char* path : {"a.mp3", "b.txt", "c.MP3", "Sub/d.mp3", "Sub/e.ogg"}) {
        WriteBytes(dir / path, path);
    }
    struct Case {
        SearchOptions options;
        Paths expected;
    };
    const std::vector<Case> cases = {
        {allFiles, {"Sub/d.mp3", "Sub/e.ogg", "a.mp3", "b.txt", "c.MP3"}},
        // Without folders the pattern plays no part.
        {{true, false, "*.txt", ""}, {"Sub/d.mp3", "Sub/e.ogg", "a.mp3", "b.txt", "c.MP3"}},
        {FilesMatching("*.mp3"), {"Sub/d.mp3", "a.mp3"}},
        {FilesMatching("*.mp3,*.MP3"), {"Sub/d.mp3", "a.mp3", "c.MP3"}},
        // Masks are not trimmed: " *.ogg" wants a leading blank.
        {FilesMatching("*.mp3, *.ogg"), {"Sub/d.mp3", "a.mp3"}},
        {FilesMatching("*.ogg,"), {"Sub/e.ogg"}},
        {FilesMatching("[!a]*.???"), {"Sub/d.mp3", "Sub/e.ogg", "b.txt", "c.MP3"}},
        // With folders: every folder, and the files that match the pattern.
        {FoldersAnd(""), {"Sub"}},
        {{true, true, "", "*.mp3"}, {"Sub"}},
        {FoldersAnd("*.mp3"), {"Sub", "Sub/d.mp3", "a.mp3"}},
        {{true, true, "?.*", "*.txt"},
         {"Sub", "Sub/d.mp3", "Sub/e.ogg", "a.mp3", "b.txt", "c.MP3"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE("IncludeFolders " + std::to_string(c.options.includeFolders) + ", Pattern \"" +
                     c.options.pattern + "\", Masks \"" + c.options.masks + "\"");
        EXPECT_EQ(Sorted(Find(dir.Path(), c.options)), c.expected);
    }
}

TEST(SearchFiles, AppendsAtPositionCount) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");

    Paths files = {"kept", "replaced"};
    std::int64_t count = 1;
    SearchFiles(files, count, dir.Path(), false, false, "", "");
    EXPECT_EQ(files, (Paths{"kept", dir / "a.mp3"}));
    EXPECT_EQ(count, 2);

    SearchFiles(files, count, dir.Path(), false, false, "", "");
    EXPECT_EQ(files, (Paths{"kept", dir / "a.mp3", dir / "a.mp3"}));
    EXPECT_EQ(count, 3);
}

TEST(SearchFiles, TheFolderIsTakenAsSpelledBlanksIncluded) {
    TempDir dir;
    WriteBytes(dir / "Music/a.mp3", "a");
    WriteBytes(dir / "Music /b.mp3", "b");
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
    EXPECT_EQ(Sorted(Find(dir.Path(), FilesMatching("caf? ?.mp3"))),
              (Paths{file, folder + "/" + file}));
}

// Takes away the right of every user but the owner to enter and list a folder.
// Root may still list it, so the search then runs without root's rights.
class UnreadableFolder : public ::testing::Test {
  protected:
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
        DIR* probe = ::opendir((dir / "Locked").c_str());
        if (probe == nullptr) return false;
        ::closedir(probe);
        return true;
    }

    TempDir dir;
    const Paths reachable = {"Open/Deeper/c.mp3", "Open/b.mp3", "Zed/d.mp3", "a.mp3"};
};

TEST_F(UnreadableFolder, IsReportedOnceAndTheSearchGoesOn) {
    struct Report {
        std::string folder;
        ErrorRecord error;
    };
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

TEST(SearchFiles, MissingFolderFailsAndAFileHoldsNothing) {
    TempDir dir;
    WriteBytes(dir / "list.m3u", "a.mp3\r\n");

    Paths files;
    std::int64_t count = 0;
    SearchFiles(files, count, dir / "list.m3u", true, false, "", "");
    EXPECT_EQ(count, 0);
    EXPECT_TRUE(files.empty());

    try {
        SearchFiles(files, count, dir / "missing", true, false, "", "");
        ADD_FAILURE() << "a missing folder was not reported";
    } catch (const Failure& failure) {
        EXPECT_EQ(failure.Record().Number, errors::FileNotFound);
    }
    std::vector<std::string> reported;
    SearchFiles(files, count, dir / "missing", true, false, "", "",
                [&](const std::string& folder, const ErrorRecord&) { reported.push_back(folder); });
    EXPECT_EQ(reported, Paths{dir / "missing"});
    EXPECT_EQ(count, 0);
}

TEST(SearchFiles, InvalidMaskOrNegativeCountFailsBeforeListing) {
    TempDir dir;
    WriteBytes(dir / "a.mp3", "a");
    Paths files;
    std::int64_t count = 0;
    EXPECT_THROW(SearchFiles(files, count, dir.Path(), true, false, "", "*.mp3,[z-a]"), Failure);
    EXPECT_THROW(SearchFiles(files, count, dir.Path(), true, true, "[abc", ""), Failure);
    EXPECT_TRUE(files.empty());
    // A pattern that plays no part is not looked at.
    EXPECT_NO_THROW(SearchFiles(files, count, dir.Path(), true, false, "[abc", ""));
    EXPECT_EQ(count, 1);

    std::int64_t negative = -1;
    EXPECT_THROW(SearchFiles(files, negative, dir.Path(), true, false, "", ""), Failure);
    EXPECT_EQ(files.size(), 1u);
}

TEST(PathExists, FindsEntriesAndMatchesWildcardsInTheLastComponent) {
    TempDir dir;
    WriteBytes(dir / "Music/Harbour.mp3", "h");
    WriteBytes(dir / "Music/.hidden", "x");
    WriteBytes(dir / "Music/[a].mp3", "a");
    WriteBytes(dir / "a*b/c.mp3", "c");
    MakeFolder(dir / "Empty");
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
