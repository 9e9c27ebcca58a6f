/*
 * Checks on a real file system how folders are created, probed for write access and cleared of
 * files, for good or through the GIO trash. A test fills a temporary folder, calls the operation
 * and reads the folder back. Tests about permissions first give up root's rights, since root
 * passes write checks whatever the mode. The Trash fixture redirects HOME and XDG_DATA_HOME for
 * its suite, so its tests share one trash.
 */
#include <fcntl.h>
#include <glib.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "platform/file_operations.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

// What the playlist builder's file chores do on POSIX systems alone: the
// current folder, modes, root rights, names that are not UTF-8 and the
// desktop trash through GIO.
namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// symlink_status does not follow links, so a link to a folder is not taken for a folder.
bool IsFolder(const std::string& path) { return fs::is_directory(fs::symlink_status(path)); }
bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

using test::NamesIn;

// While A is missing, "A/B" must not make it; once mkdir has made A, "A/B/" creates B inside. The
// child answers by exit code: 0 when both hold, 1 when one does not, 2 when chdir failed.
TEST(CreateFolderPath, RelativePathNeverCreatesItsFirstFolder) {
    TempDir dir;
    // The current folder belongs to the whole process: change it in a child only.
    EXPECT_EXIT(
        {
            if (::chdir(dir.Path().c_str()) != 0) std::_Exit(2);
            CreateFolderPath("A/B");
            const bool nothingMade = !Exists("A");
            ::mkdir("A", 0777);
            CreateFolderPath("A/B/");
            std::_Exit(nothingMade && IsFolder("A/B") ? 0 : 1);
        },
        testing::ExitedWithCode(0), "");
}

TEST(DeleteFiles, WithoutTrashDeletesEveryFileThatIsThere) {
    TempDir dir;
    const std::string odd = dir / "odd\xff.m3u";
    WriteBytes(dir / "a.m3u", "a");
    WriteBytes(odd, "b");
    WriteBytes(dir / "keep.m3u", "c");
    // Each path is closed by one NUL. The missing file comes first to show that a failed removal
    // does not stop the ones after it.
    std::string list = (dir / "missing.m3u") + '\0' + (dir / "a.m3u") + '\0' + odd + '\0';
    const std::string before = list;
    DeleteFiles(list, false);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"keep.m3u"});
    EXPECT_EQ(list, before);
    std::string empty;
    EXPECT_NO_THROW(DeleteFiles(empty, false));
}

TEST(FolderExists, RootCountsOnlyWhenATestFileCanBeWrittenThere) {
    test::WithoutRootRights nobody;
    if (!nobody.Active()) GTEST_SKIP() << "cannot take the ids of an unprivileged user";
    // AT_EACCESS asks about the effective ids, which decide file access; plain access() would ask
    // about the real ones.
    ASSERT_NE(::faccessat(AT_FDCWD, "/", W_OK, AT_EACCESS), 0)
        << "the root folder is writable for everybody here";
    EXPECT_FALSE(FolderExists("/"));
    EXPECT_FALSE(FolderExists(" / "));
    EXPECT_TRUE(FolderExists("/tmp"));
}

TEST(FolderIsWritable, ReadOnlyFolderIsNotWritable) {
    // Mode 0755 on the outer folder lets the unprivileged user pass through to both subfolders.
    TempDir dir;
    fs::create_directory(dir / "readonly");
    fs::create_directory(dir / "open");
    ::chmod(dir.Path().c_str(), 0755);
    ::chmod((dir / "readonly").c_str(), 0555);
    ::chmod((dir / "open").c_str(), 0777);
    // The answers are gathered without root's rights and judged after the block, when that guard
    // has ended. GTEST_SKIP leaves the test at once, so both optionals are filled when they are
    // read.
    std::optional<bool> readOnly;
    std::optional<bool> open;
    {
        test::WithoutRootRights nobody;
        if (!nobody.Active()) GTEST_SKIP() << "cannot take the ids of an unprivileged user";
        readOnly = FolderIsWritable(dir / "readonly");
        open = FolderIsWritable(dir / "open");
    }
    EXPECT_FALSE(*readOnly);
    EXPECT_TRUE(*open);
    EXPECT_TRUE(NamesIn(dir / "readonly").empty());
    EXPECT_TRUE(NamesIn(dir / "open").empty());
}

// GIO reads the user's data folder once and keeps it, so the trash is pointed
// at a temporary folder before the first trash operation of this program and
// that choice is checked. HOME moves along so that the test files and the
// home folder are on one device: GIO picks the home trash only then.
class Trash : public testing::Test {
  protected:
    static void SetUpTestSuite() {
        home_ = std::make_unique<TempDir>();
        oldHome_ = Saved("HOME");
        oldDataHome_ = Saved("XDG_DATA_HOME");
        ::setenv("HOME", home_->Path().c_str(), 1);
        ::setenv("XDG_DATA_HOME", (*home_ / "data").c_str(), 1);
    }
    static void TearDownTestSuite() {
        Restore("HOME", oldHome_);
        Restore("XDG_DATA_HOME", oldDataHome_);
        home_.reset();
    }
    // A fatal failure here keeps the test body from running, so nothing is moved to a trash
    // outside the temporary home.
    void SetUp() override {
        ASSERT_EQ(std::string(g_get_user_data_dir()), *home_ / "data")
            << "GIO read its data folder before this test could point it elsewhere";
    }

    static std::string TrashFiles() { return *home_ / "data/Trash/files"; }
    static std::string TrashInfo() { return *home_ / "data/Trash/info"; }

  private:
    // Copies the value, as a later setenv may invalidate the pointer from getenv. An unset
    // variable gives nullopt, which Restore keeps apart from one set to empty text.
    static std::optional<std::string> Saved(const char* name) {
        const char* value = std::getenv(name);
        return value ? std::optional<std::string>(value) : std::nullopt;
    }
    static void Restore(const char* name, const std::optional<std::string>& value) {
        if (value) {
            ::setenv(name, value->c_str(), 1);
        } else {
            ::unsetenv(name);
        }
    }

    static inline std::unique_ptr<TempDir> home_;
    static inline std::optional<std::string> oldHome_;
    static inline std::optional<std::string> oldDataHome_;
};

TEST_F(Trash, DeleteFilesToTrashMovesEachFileIntoTheDesktopTrash) {
    TempDir dir;
    WriteBytes(dir / "Mix01.m3u", "one\r\n");
    WriteBytes(dir / "Mix02.m3u", "two\r\n");
    WriteBytes(dir / "Mix.m3u", "keep\r\n");
    std::string list = (dir / "Mix01.m3u") + '\0' + (dir / "Mix02.m3u") + '\0';
    const std::string given = list;
    DeleteFiles(list, true);

    EXPECT_EQ(list, given + '\0') << "the caller's list gets one more NUL";
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"Mix.m3u"});
    // The exact list holds only while no earlier test has filled the shared trash, so tests that
    // trash other files must run after this one.
    EXPECT_EQ(NamesIn(TrashFiles()), (std::vector<std::string>{"Mix01.m3u", "Mix02.m3u"}));
    EXPECT_EQ(ReadBytes(TrashFiles() + "/Mix01.m3u"), "one\r\n");
    ASSERT_EQ(NamesIn(TrashInfo()),
              (std::vector<std::string>{"Mix01.m3u.trashinfo", "Mix02.m3u.trashinfo"}));
    const std::string info = ReadBytes(TrashInfo() + "/Mix02.m3u.trashinfo");
    EXPECT_TRUE(info.starts_with("[Trash Info]\n")) << info;
    // The leading newline ties the key to the start of a line. Path is stored percent-encoded, so
    // this plain comparison needs a temporary path without characters that get escaped.
    EXPECT_NE(info.find("\nPath=" + (dir / "Mix02.m3u") + "\n"), std::string::npos) << info;
    EXPECT_NE(info.find("\nDeletionDate="), std::string::npos) << info;
}

// The first call's element reads as a.m3u, b.m3u and an empty entry, and that empty entry does not
// count as a failure.
TEST_F(Trash, MoveFilesToTrashReportsWhetherEveryFileWent) {
    TempDir dir;
    WriteBytes(dir / "a.m3u", "a");
    WriteBytes(dir / "b.m3u", "b");
    WriteBytes(dir / "c.m3u", "c");
    // One element may hold several NUL-separated paths.
    EXPECT_EQ(MoveFilesToTrash({(dir / "a.m3u") + '\0' + (dir / "b.m3u") + '\0' + '\0'}), 0);
    EXPECT_FALSE(Exists(dir / "a.m3u"));
    EXPECT_FALSE(Exists(dir / "b.m3u"));

    EXPECT_NE(MoveFilesToTrash({dir / "missing.m3u", dir / "c.m3u"}), 0);
    EXPECT_FALSE(Exists(dir / "c.m3u")) << "a failure does not stop the other files";
    EXPECT_TRUE(Exists(TrashFiles() + "/c.m3u"));
    EXPECT_EQ(MoveFilesToTrash({}), 0);
}

}  // namespace
}  // namespace korvalin
