#include <gtest/gtest.h>

#include <cstdio>

#include "base/error.h"
#include "platform/c_file.h"
#include "platform/read_text_line.h"
#include "support/temp_dir.h"

// How a read error shows on POSIX systems; Windows opens no folder as a
// stream (platform_files_windows.cpp provokes one there its own way).
namespace korvalin {
namespace {

using test::TempDir;

TEST(ReadTextLine, ReadErrorReachesTheCaller) {
    // Reading a folder opened as a stream fails with EISDIR: a real read error.
    TempDir dir;
    CFile folder = OpenCFile(dir.Path(), "rb");
    ASSERT_TRUE(folder) << "the C library refused to open a folder for reading";
    EXPECT_THROW(AtEndOfFile(folder.get()), Failure);
    std::clearerr(folder.get());
    EXPECT_THROW(ReadTextLine(folder.get()), Failure);
}

}  // namespace
}  // namespace korvalin
