#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "platform/c_file.h"
#include "platform/file_operations.h"
#include "platform/win32.h"
#include "support/temp_dir.h"

// The playlist builder's removals on Windows: for good, or to the recycle bin
// through the shell, names outside ASCII included.
namespace korvalin {
namespace {

using test::NamesIn;
using test::TempDir;

bool Exists(const std::string& path) {
    return ::GetFileAttributesW(ApiPath(path).c_str()) != INVALID_FILE_ATTRIBUTES;
}

// Made through the program's own stream: the fixtures' streams take names in
// the ANSI code page.
void Make(const std::string& path) { ASSERT_TRUE(OpenCFile(path, "wb")) << path; }

TEST(DeleteFiles, DeletesEveryFileThatIsThereForGoodOrToTheRecycleBin) {
    for (const bool toTrash : {false, true}) {
        SCOPED_TRACE(toTrash ? "to the recycle bin" : "for good");
        TempDir dir;
        const std::string odd = dir / "Mix \xC3\xA9\xE2\x99\xAB.m3u";
        Make(dir / "a.m3u");
        Make(odd);
        Make(dir / "keep.m3u");
        std::string list = (dir / "missing.m3u") + '\0' + (dir / "a.m3u") + '\0' + odd + '\0';
        const std::string given = list;
        DeleteFiles(list, toTrash);
        EXPECT_FALSE(Exists(dir / "a.m3u"));
        EXPECT_FALSE(Exists(odd));
        EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"keep.m3u"});
        EXPECT_EQ(list, toTrash ? given + '\0' : given);
    }
}

TEST(MoveFilesToTrash, ReportsWhetherEveryFileWent) {
    TempDir dir;
    for (const char* name : {"a.m3u", "b.m3u", "c.m3u"}) Make(dir / name);
    // One element may hold several NUL-separated paths.
    EXPECT_EQ(MoveFilesToTrash({(dir / "a.m3u") + '\0' + (dir / "b.m3u") + '\0' + '\0'}), 0);
    EXPECT_FALSE(Exists(dir / "a.m3u"));
    EXPECT_FALSE(Exists(dir / "b.m3u"));
    EXPECT_EQ(MoveFilesToTrash({dir / "missing.m3u", dir / "c.m3u"}), 1);
    EXPECT_FALSE(Exists(dir / "c.m3u")) << "a failure does not stop the other files";
    EXPECT_EQ(MoveFilesToTrash({}), 0);
}

TEST(CreateFolderPath, TakesEitherSeparatorAndNamesOutsideAscii) {
    TempDir dir;
    const std::string deep = dir.Path() + "\\A/B \xC3\xA9\\C";
    CreateFolderPath(deep);
    const DWORD attributes = ::GetFileAttributesW(ApiPath(deep).c_str());
    ASSERT_NE(attributes, INVALID_FILE_ATTRIBUTES);
    EXPECT_NE(attributes & FILE_ATTRIBUTE_DIRECTORY, 0u);
}

}  // namespace
}  // namespace korvalin
