/*
 * Checks that ReplaceFileContent swaps or creates a file's whole content, and that it throws
 * Failure without leaving anything extra in the folder.
 */
#include "platform/replace_file.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "base/error.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::NamesIn;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(ReplaceFileContent, ReplacesOrCreatesTheWholeFileAndLeavesNoCopy) {
    TempDir dir;
    WriteBytes(dir / "list.m3u", "old content that is longer");
    // The lengths go from 26 bytes to 3, 0 and 14, so the file both shrinks and grows, and line
    // ends must come through unchanged.
    for (const std::string content : {"new", "", "a.mp3\r\nb.mp3\r\n"}) {
        ReplaceFileContent(dir / "list.m3u", content);
        EXPECT_EQ(ReadBytes(dir / "list.m3u"), content);
    }
    ReplaceFileContent(dir / "new.m3u", "fresh");
    EXPECT_EQ(ReadBytes(dir / "new.m3u"), "fresh");
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"list.m3u", "new.m3u"}));

    EXPECT_THROW(ReplaceFileContent(dir / "missing/list.m3u", "x"), Failure);
    WriteBytes(dir / "Folder.m3u/inside.mp3", "x");
    EXPECT_THROW(ReplaceFileContent(dir / "Folder.m3u", "x"), Failure);
    // Neither failure may leave a stray file behind or create the missing folder.
    EXPECT_EQ(NamesIn(dir.Path()), (std::vector<std::string>{"Folder.m3u", "list.m3u", "new.m3u"}));
}

}  // namespace
}  // namespace korvalin
