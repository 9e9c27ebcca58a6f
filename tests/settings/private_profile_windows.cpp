// The profile files where Windows differs from POSIX systems: a file may not
// be written when it has the read-only attribute, and cannot be read at all
// while another program holds it open without sharing it.
#include <gtest/gtest.h>
#include <windows.h>
// windows.h makes WriteProfileString a macro for the Windows function of
// that name; here it is this program's.
#undef WriteProfileString

#include <string>
#include <vector>

#include "platform/unique_handle.h"
#include "platform/win32.h"
#include "settings/private_profile.h"
#include "support/temp_dir.h"
#include "support/without_root_rights.h"

namespace korvalin {
namespace {

using test::NamesIn;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

const std::string Original = "[settings]\r\nLastDir=/old\r\nOther=1\r\n";

TEST(WriteProfileString, LeavesAReadOnlyFileAsItWas) {
    TempDir dir;
    const std::string path = dir / "k.ini";
    WriteBytes(path, Original);
    ASSERT_TRUE(::SetFileAttributesW(ApiPath(path).c_str(), FILE_ATTRIBUTE_READONLY));
    const test::WithoutRootRights user;
    if (!user.Active()) GTEST_SKIP() << "the read-only attribute does not hold (Wine run by root)";

    EXPECT_FALSE(WriteProfileString(path, "settings", "LastDir", "/new"));
    EXPECT_EQ(ReadBytes(path), Original);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"k.ini"});
}

TEST(WriteProfileString, LeavesAFileHeldOpenWithoutSharingAsItWas) {
    TempDir dir;
    const std::string path = dir / "k.ini";
    WriteBytes(path, Original);
    UniqueHandle holder(::CreateFileW(ApiPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                      OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
    ASSERT_TRUE(holder);

    EXPECT_FALSE(WriteProfileString(path, "settings", "LastDir", "/new"));
    EXPECT_EQ(ReadProfileString(path, "settings", "LastDir", "fallback"), "fallback")
        << "a file that cannot be read gives the default";
    holder.Close();
    EXPECT_EQ(ReadBytes(path), Original);
    EXPECT_EQ(NamesIn(dir.Path()), std::vector<std::string>{"k.ini"}) << "a copy was left";
}

}  // namespace
}  // namespace korvalin
