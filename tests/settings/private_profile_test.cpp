/*
 * Checks reading and writing of INI-style profile files, first on text in memory and then on real
 * files. SplitProfileLines turns content into lines, FindProfileValue and SetProfileValue work on
 * those lines, and JoinProfileLines makes text of them again, with CR LF after each line.
 * ReadProfileString and WriteProfileString are tried on files in a temporary folder, including a
 * missing file and a missing folder. Reading falls back to the caller's default, whereas writing
 * reports failure through its result.
 */
#include "settings/private_profile.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

#include "base/path_functions.h"
#include "base/text.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(FindProfileValue, FollowsTheProfileRules) {
    struct Case {
        const char* name;
        std::string content;
        // nullopt means that the key was not found, which is not the same as "", the value of a
        // line "LastDir=".
        std::optional<std::string> expected;
    };
    // Blanks around names and values are dropped, but not those inside: "  /a b \t" gives "/a b".
    // The first equals sign ends the key, so "LastDir=a=b" gives "a=b". Of two sections with the
    // same name only the first is searched, even if the key stands in the second.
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
        // The section is asked for as "Settings", a casing that none of the contents uses, so each
        // hit also depends on matching without regard to case.
        EXPECT_EQ(FindProfileValue(SplitProfileLines(c.content), "Settings", "LastDir"), c.expected)
            << c.name;
    }
}

// An existing line is replaced whole, so "  lastdir = old " becomes "LastDir=new" without its
// indent and blanks. A new key goes behind the section's last line that is not blank, which keeps
// the gap before the next section. Other lines, even ones that are no valid entry, keep their text
// and order.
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
        // Not const, because SetProfileValue changes the lines in place.
        std::vector<std::string> lines = SplitProfileLines(c.before);
        SetProfileValue(lines, "settings", "LastDir", "new");
        EXPECT_EQ(JoinProfileLines(lines), c.after) << c.name;
    }
}

// The limit counts characters and not bytes: of 600 two-byte characters 511 remain, which are 1022
// bytes. A cut at 511 bytes would fall inside a character, as 511 is odd.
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
    // A value that is present wins over the default, also when it comes after a line longer than
    // the limit.
    EXPECT_EQ(ReadProfileString(path, "settings", "Short", "fallback"), "x");
}

// An empty value is still written as a line "LastDir=" and does not remove the key. When the
// folder is missing, the result is false and nothing is created on disk.
TEST(WriteProfileString, CreatesAMissingFileButNotItsFolder) {
    TempDir dir;
    ASSERT_TRUE(WriteProfileString(dir / "new.ini", "settings", "LastDir", ""));
    EXPECT_EQ(ReadBytes(dir / "new.ini"), "[settings]\r\nLastDir=\r\n");

    EXPECT_FALSE(WriteProfileString(JoinPath(dir / "none", "new.ini"), "settings", "LastDir", "x"));
    EXPECT_FALSE(std::filesystem::exists(dir / "none"));
}

}  // namespace
}  // namespace korvalin
