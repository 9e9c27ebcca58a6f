/*
 * Exercises the POSIX helpers on real files and links in a temporary folder: complete writes
 * through a descriptor, reading a link's target, and resolving a path. Failures come back as false
 * or an empty optional with the cause in errno, so each test reads errno straight after the
 * failing call, before another call can change it.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "platform/posix_io.h"
#include "platform/unique_fd.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(WriteAll, WritesAtTheFileOffsetAndWriteAllAtWhereItIsToldLeavingTheOffset) {
    TempDir dir;
    const std::string path = dir / "file";
    WriteBytes(path, "0123456789");
    const UniqueFd fd = OpenFd(path, O_RDWR);
    ASSERT_TRUE(fd);
    ASSERT_EQ(::lseek(fd.Get(), 2, SEEK_SET), 2);
    // The positioned write turns the content into "012345xyz9" and leaves the offset at 2. "ab"
    // then lands on positions 2 and 3, which moves the offset to 4; the empty write succeeds
    // without moving it.
    ASSERT_TRUE(WriteAllAt(fd.Get(), 6, "xyz"));
    ASSERT_TRUE(WriteAll(fd.Get(), "ab"));
    ASSERT_TRUE(WriteAll(fd.Get(), ""));
    EXPECT_EQ(ReadBytes(path), "01ab45xyz9");
    EXPECT_EQ(::lseek(fd.Get(), 0, SEEK_CUR), 4);

    const UniqueFd readOnly = OpenFd(path, O_RDONLY);
    EXPECT_FALSE(WriteAll(readOnly.Get(), "a"));
    EXPECT_EQ(errno, EBADF);
}

TEST(ReadLinkTarget, GivesTargetsOfAnyLengthAndNothingForWhatIsNoLink) {
    TempDir dir;
    // Near the longest target a link may hold.
    const std::string longTarget = "/" + std::string(4000, 'x');
    for (const std::string& target :
         {std::string("song.mp3"), std::string("../a b/"), longTarget}) {
        const std::string link = dir / "link";
        // A symlink cannot be created over an existing name, so the previous round's link goes
        // first; on the first round there is nothing to remove, which is no error. The targets
        // need not exist.
        std::filesystem::remove(link);
        std::filesystem::create_symlink(target, link);
        EXPECT_EQ(ReadLinkTarget(link), target);
    }
    WriteBytes(dir / "file", "");
    EXPECT_EQ(ReadLinkTarget(dir / "file"), std::nullopt);
    EXPECT_EQ(errno, EINVAL);
    EXPECT_EQ(ReadLinkTarget(dir / "missing"), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

TEST(CanonicalPath, ResolvesLinksAndDotsOrGivesNothing) {
    TempDir dir;
    // The temporary folder may itself be reached through a link, so the expected path starts from
    // its resolved form.
    const std::string real = std::filesystem::canonical(dir.Path()).string();
    std::filesystem::create_directory(dir / "a");
    std::filesystem::create_symlink(dir / "a", dir / "link");
    EXPECT_EQ(CanonicalPath(dir / "link/../a/."), real + "/a");
    EXPECT_EQ(CanonicalPath(dir / "missing"), std::nullopt);
    EXPECT_EQ(errno, ENOENT);
}

}  // namespace
}  // namespace korvalin
