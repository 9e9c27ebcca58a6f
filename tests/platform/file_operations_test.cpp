/*
 * Checks the folder and temporary file operations through std::filesystem, without calls tied to
 * one system. Each test works on real files and looks at what is left on disk as well as at the
 * returned value. Failures are expected to show as false, as empty text or not at all, rather than
 * as exceptions.
 */
#include "platform/file_operations.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace korvalin {
namespace {

namespace fs = std::filesystem;
using test::NamesIn;
using test::TempDir;
using test::WriteBytes;

bool IsFolder(const std::string& path) { return fs::is_directory(fs::symlink_status(path)); }
bool Exists(const std::string& path) { return fs::exists(fs::symlink_status(path)); }

TEST(CreateFolderPath, CreatesEveryMissingLevel) {
    for (const char* tail : {"A/B", "A/B/", "A/B/C"}) {
        SCOPED_TRACE(tail);
        // A new folder for each tail, so that levels made in one pass cannot help the next.
        TempDir dir;
        CreateFolderPath(dir.Path() + "/" + tail);
        EXPECT_TRUE(IsFolder(dir / "A/B"));
        // C may appear for the third tail only: "A/B" and "A/B/" both stop at B.
        EXPECT_EQ(IsFolder(dir / "A/B/C"), std::string(tail) == "A/B/C");
    }
}

TEST(CreateFolderPath, ExistingLevelsAndFailuresArePassedOver) {
    TempDir dir;
    WriteBytes(dir / "file", "x");
    // Makes A beforehand, so the next call has to step over an existing level to create B.
    CreateFolderPath(dir / "A");
    EXPECT_NO_THROW(CreateFolderPath(dir / "A/B"));
    EXPECT_TRUE(IsFolder(dir / "A/B"));
    // A level that is a file cannot hold folders; that is not reported.
    EXPECT_NO_THROW(CreateFolderPath(dir / "file/sub/deeper"));
    EXPECT_FALSE(Exists(dir / "file/sub"));
    EXPECT_NO_THROW(CreateFolderPath(""));
    EXPECT_NO_THROW(CreateFolderPath("/"));
}

TEST(FolderExists, AnswersForFoldersFilesAndMissingPaths) {
    TempDir dir;
    WriteBytes(dir / "file.txt", "x");
    fs::create_directory(dir / "sub");
    struct Case {
        std::string path;
        bool exists;
    };
    // A plain file counts as existing too: the answer is about the entry, not its kind.
    const std::vector<Case> cases = {
        {dir.Path(), true},       {dir / "sub", true},      {dir / "sub/", true},
        {dir / "file.txt", true}, {dir / "missing", false}, {dir / "missing/deeper", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        EXPECT_EQ(FolderExists(c.path), c.exists);
    }
}

TEST(FolderIsWritable, WritesATestFileAndLeavesNothingBehind) {
    TempDir dir;
    EXPECT_TRUE(FolderIsWritable(dir.Path()));
    EXPECT_TRUE(FolderIsWritable(dir.Path() + "/"));
    EXPECT_TRUE(NamesIn(dir.Path()).empty());
    EXPECT_FALSE(FolderIsWritable(dir / "missing"));
}

TEST(CreateTempFile, CreatesANewEmptyFileWithAUniqueName) {
    TempDir dir;
    const std::string first = CreateTempFile("tst", dir.Path());
    const std::string second = CreateTempFile("tst", dir.Path() + "/");
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    EXPECT_NE(first, second);
    for (const std::string& name : {first, second}) {
        SCOPED_TRACE(name);
        // Comparing as paths ignores how separators are written, so the folder given with a
        // trailing "/" passes as well.
        EXPECT_EQ(fs::path(name).parent_path(), fs::path(dir.Path()));
        EXPECT_TRUE(fs::path(name).filename().string().starts_with("tst"));
        EXPECT_TRUE(fs::is_regular_file(name));
        EXPECT_EQ(fs::file_size(name), 0u);
    }
}

// Appending "" adds a separator where there is none, and parent_path then strips it: "/tmp"
// becomes "/tmp/" and then "/tmp" again.
TEST(CreateTempFile, WithoutAFolderUsesTheSystemTemporaryFolder) {
    const std::string name = CreateTempFile("kvt");
    ASSERT_FALSE(name.empty());
    // Windows gives the temporary folder a trailing separator, POSIX systems do not.
    EXPECT_EQ(fs::path(name).parent_path(), (fs::temp_directory_path() / "").parent_path());
    EXPECT_TRUE(fs::is_regular_file(name));
    // This file lies outside any TempDir, so the test has to remove it itself.
    fs::remove(name);
}

// A missing folder is neither created nor replaced by the system's temporary folder.
TEST(CreateTempFile, NoFolderToCreateInGivesEmptyText) {
    TempDir dir;
    EXPECT_EQ(CreateTempFile("tst", dir / "missing"), "");
}

}  // namespace
}  // namespace korvalin
