// The profile files where POSIX systems differ from Windows: permission
// bits, the umask, unprivileged users and file size limits, each tried in a
// child process.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "settings/child_process.h"
#include "settings/private_profile.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::InChild;
using test::InChildWithFileSizeLimit;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

// Exit status for a child that could not give up its rights. It must differ from the 0 and 1 that
// report the result of the write.
constexpr int CannotDropPrivileges = 77;

// Root may write any file: become "nobody" to meet the permission bits.
bool DropPrivileges() { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); }

// Bare names in no particular order. Together with an expected list of one name it shows that no
// temporary file was left.
std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

mode_t ModeOf(const std::string& path) {
    // Zeroed first, so a failed stat yields mode 0 and not a random value.
    struct stat status {};
    ::stat(path.c_str(), &status);
    // Removes the file type bits, so the result can be compared with a plain value such as 0640.
    return status.st_mode & 07777;
}

TEST(WriteProfileString, KeepsThePermissionsOfTheFile) {
    TempDir dir;
    const std::string path = dir / "k.ini";
    WriteBytes(path, "[settings]\r\n");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteProfileString(path, "settings", "LastDir", "x"));
    EXPECT_EQ(ModeOf(path), 0640u);

    // The umask can be read only by setting a new one, so the old value is put back directly
    // afterwards. With a mask of 022 the new file is expected to have 0666 & ~022 = 0644.
    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(WriteProfileString(dir / "new.ini", "settings", "LastDir", "x"));
    EXPECT_EQ(ModeOf(dir / "new.ini"), 0666u & ~mask) << "a new file gets the usual permissions";
}

TEST(WriteProfileString, LeavesAFileItMayNotReadOrWriteAsItWas) {
    const std::string original = "[settings]\r\nLastDir=/old\r\nOther=1\r\n";
    // 0444 refuses writing, 0200 refuses reading. As the folder stays writable, putting a new file
    // in the old one's place would be possible, so the file's own mode has to be respected.
    for (const mode_t mode : {0444, 0200}) {
        // The trace shows the mode in decimal: 292 for 0444 and 128 for 0200.
        SCOPED_TRACE("file mode " + std::to_string(mode));
        TempDir dir;
        ::chmod(dir.Path().c_str(), 0777);  // the folder itself stays writable
        const std::string path = dir / "k.ini";
        WriteBytes(path, original);
        ::chmod(path.c_str(), mode);

        const int result = InChild([&] {
            // Root rights given up this way cannot be regained, so it happens in the child and the
            // test process keeps its own. The outcome comes back as the exit status.
            if (!DropPrivileges()) return CannotDropPrivileges;
            return WriteProfileString(path, "settings", "LastDir", "/new") ? 1 : 0;
        });
        if (result == CannotDropPrivileges) GTEST_SKIP() << "cannot become an unprivileged user";
        EXPECT_EQ(result, 0) << "the write should have failed";
        EXPECT_EQ(ReadBytes(path), original);
        EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"k.ini"});
    }
}

TEST(WriteProfileString, AFailedRewriteLeavesTheOldContentAndNoTemporaryFile) {
    TempDir dir;
    const std::string path = dir / "k.ini";
    const std::string original = "[settings]\r\nLastDir=/old\r\n";
    WriteBytes(path, original);

    // A file-size limit below the new content makes the write fail half-way.
    const int result = InChildWithFileSizeLimit([&] {
        // The new content takes 12 + 8 + 300 + 2 = 322 bytes, far above the 64 allowed, while the
        // original has 26. The old file must therefore stay untouched until the new content is
        // written completely.
        return WriteProfileString(path, "settings", "LastDir", std::string(300, 'x')) ? 1 : 0;
    });
    EXPECT_EQ(result, 0) << "the write should have failed";
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"k.ini"});
}

}  // namespace
}  // namespace korvalin
