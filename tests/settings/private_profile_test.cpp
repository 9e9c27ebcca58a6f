#include "settings/private_profile.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/text.h"
#include "settings/child_process.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::InChild;
using test::InChildWithFileSizeLimit;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

constexpr int CannotDropPrivileges = 77;

// Root may write any file: become "nobody" to meet the permission bits.
bool DropPrivileges() { return ::geteuid() != 0 || (::setgid(65534) == 0 && ::setuid(65534) == 0); }

std::vector<std::string> FolderEntries(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    return names;
}

mode_t ModeOf(const std::string& path) {
    struct stat status {};
    ::stat(path.c_str(), &status);
    return status.st_mode & 07777;
}

TEST(FindProfileValue, FollowsTheProfileRules) {
    struct Case {
        const char* name;
        std::string content;
        std::optional<std::string> expected;
    };
    const Case cases[] = {
        {"plain", "[settings]\r\nLastDir=/music\r\n", "/music"},
        {"section and key in other casing", "[SETTINGS]\r\nlastdir=/m\r\n", "/m"},
        {"blanks and tabs around names and value",
         "  [ settings ]  \r\n \tLastDir \t=  /a b \t\r\n", "/a b"},
        {"bare LF lines", "[other]\nLastDir=x\n[settings]\nLastDir=y\n", "y"},
        {"an equals sign inside the value", "[settings]\r\nLastDir=a=b\r\n", "a=b"},
        {"empty value", "[settings]\r\nLastDir=\r\n", ""},
        {"first of two lines", "[settings]\r\nLastDir=1\r\nLastDir=2\r\n", "1"},
        {"first of two sections", "[settings]\r\nA=1\r\n[settings]\r\nLastDir=2\r\n", std::nullopt},
        {"comment line skipped", "[settings]\r\n;LastDir=1\r\nLastDir=2\r\n", "2"},
        {"key in another section", "[other]\r\nLastDir=x\r\n[settings]\r\n", std::nullopt},
        {"key before any section", "LastDir=x\r\n[settings]\r\n", std::nullopt},
        {"no such section", "[setting]\r\nLastDir=x\r\n", std::nullopt},
        {"empty file", "", std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(FindProfileValue(SplitProfileLines(c.content), "Settings", "LastDir"), c.expected)
            << c.name;
    }
}

TEST(SetProfileValue, ChangesOnlyTheKeysLine) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    const Case cases[] = {
        {"replaced in place", "[a]\r\nLastDir=1\r\n[settings]\r\nLastDir=old\r\nB=2\r\n",
         "[a]\r\nLastDir=1\r\n[settings]\r\nLastDir=new\r\nB=2\r\n"},
        {"found in other casing, written in the caller's", "[SETTINGS]\r\n  lastdir = old \r\n",
         "[SETTINGS]\r\nLastDir=new\r\n"},
        {"added after the section's last line, before the blank line",
         "; mine\r\n[settings]\r\nA=1\r\n\r\n[next]\r\nB=2\r\n",
         "; mine\r\n[settings]\r\nA=1\r\nLastDir=new\r\n\r\n[next]\r\nB=2\r\n"},
        {"section added at the end", "[other]\r\nA=1\r\n",
         "[other]\r\nA=1\r\n[settings]\r\nLastDir=new\r\n"},
        {"empty file", "", "[settings]\r\nLastDir=new\r\n"},
        {"odd lines kept", "junk\r\n[settings]\r\n  not a key  \r\n;LastDir=c\r\n",
         "junk\r\n[settings]\r\n  not a key  \r\n;LastDir=c\r\nLastDir=new\r\n"},
        {"LF lines and a missing last break come back as CR LF", "[settings]\nA=1\n\n[x]\nB=2",
         "[settings]\r\nA=1\r\nLastDir=new\r\n\r\n[x]\r\nB=2\r\n"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> lines = SplitProfileLines(c.before);
        SetProfileValue(lines, "settings", "LastDir", "new");
        EXPECT_EQ(JoinProfileLines(lines), c.after) << c.name;
    }
}

TEST(ReadProfileString, GivesTheDefaultOrAValueOfAtMost511Characters) {
    TempDir dir;
    const std::string path = dir / "k.ini";
    EXPECT_EQ(ReadProfileString(path, "settings", "LastDir", "fallback"), "fallback")
        << "missing file";

    std::string longValue;
    for (int i = 0; i < 600; ++i) longValue += "\xC3\xA9";  // "é": two bytes, one character
    WriteBytes(path, "[settings]\r\nLastDir=" + longValue + "\r\nShort=x\r\n");
    const std::string value = ReadProfileString(path, "settings", "LastDir", "");
    EXPECT_EQ(CharCount(value), 511u);
    EXPECT_TRUE(IsValidUtf8(value)) << "cut inside a character";
    EXPECT_EQ(ReadProfileString(path, "settings", "Missing", "fallback"), "fallback");
    EXPECT_EQ(ReadProfileString(path, "settings", "Short", "fallback"), "x");
}

TEST(WriteProfileString, CreatesAMissingFileButNotItsFolder) {
    TempDir dir;
    ASSERT_TRUE(WriteProfileString(dir / "new.ini", "settings", "LastDir", ""));
    EXPECT_EQ(ReadBytes(dir / "new.ini"), "[settings]\r\nLastDir=\r\n");

    EXPECT_FALSE(WriteProfileString(dir / "none/new.ini", "settings", "LastDir", "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

TEST(WriteProfileString, KeepsThePermissionsOfTheFile) {
    TempDir dir;
    const std::string path = dir / "k.ini";
    WriteBytes(path, "[settings]\r\n");
    ::chmod(path.c_str(), 0640);
    ASSERT_TRUE(WriteProfileString(path, "settings", "LastDir", "x"));
    EXPECT_EQ(ModeOf(path), 0640u);

    const mode_t mask = ::umask(022);
    ::umask(mask);
    ASSERT_TRUE(WriteProfileString(dir / "new.ini", "settings", "LastDir", "x"));
    EXPECT_EQ(ModeOf(dir / "new.ini"), 0666u & ~mask) << "a new file gets the usual permissions";
}

TEST(WriteProfileString, LeavesAFileItMayNotReadOrWriteAsItWas) {
    const std::string original = "[settings]\r\nLastDir=/old\r\nOther=1\r\n";
    for (const mode_t mode : {0444, 0200}) {
        SCOPED_TRACE("file mode " + std::to_string(mode));
        TempDir dir;
        ::chmod(dir.Path().c_str(), 0777);  // the folder itself stays writable
        const std::string path = dir / "k.ini";
        WriteBytes(path, original);
        ::chmod(path.c_str(), mode);

        const int result = InChild([&] {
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
        return WriteProfileString(path, "settings", "LastDir", std::string(300, 'x')) ? 1 : 0;
    });
    EXPECT_EQ(result, 0) << "the write should have failed";
    EXPECT_EQ(ReadBytes(path), original);
    EXPECT_EQ(FolderEntries(dir.Path()), std::vector<std::string>{"k.ini"});
}

}  // namespace
}  // namespace korvalin
