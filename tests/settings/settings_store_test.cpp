/*
 * Checks reading and writing single settings down to the exact bytes of the INI file. The tests
 * work on a file in a fresh TempDir, apart from the one that leaves out folder and file name and
 * so touches the real place beside the executable. Ordinary keys such as LastDir and extended ones
 * such as ex_val go through the same two functions but keep different rules, so each kind has its
 * own tests. Writes that should succeed get UnexpectedMessage as their callback, while those that
 * should fail get a MessageCatcher, whose messages are then examined.
 */
#include "settings/settings_store.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>

#include "platform/unique_handle.h"
#include "platform/win32.h"
#endif

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "base/hooks.h"
#include "platform/executable_path.h"
#include "settings/settings_store_checks.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using namespace settings_store_test;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;
using namespace std::string_literals;

// The steps build on each other: the file must still be missing after the two reads, so that the
// first write is the one that creates it.
TEST(SettingsStore, FirstStartReadsTheDefaultAndClosingStoresEvenAnEmptyValue) {
    TempDir dir;
    EXPECT_EQ(ReadIniValue("LastDir", "", "", dir.Path(), FileName), "");
    EXPECT_EQ(ReadIniValue("LastDir", "none", "", dir.Path(), FileName), "none");
    EXPECT_FALSE(std::filesystem::exists(dir / FileName))
        << "reading an ordinary key creates nothing";

    // A stored empty value differs from a missing key: the read below gets the empty text although
    // its default is "none".
    WriteIniValue("LastDir", "", UnexpectedMessage, "", dir.Path(), FileName);
    EXPECT_EQ(ReadBytes(dir / FileName), "[settings]\r\nLastDir=\r\n");
    EXPECT_EQ(ReadIniValue("LastDir", "none", "", dir.Path(), FileName), "");

    // An ordinary value keeps its further "=", where an extended one would end at it ("a=b" reads
    // as "a" in the table below). The read also shows that key and section match in any casing.
    WriteIniValue("LastDir", "/music/a=b", UnexpectedMessage, "", dir.Path(), FileName);
    EXPECT_EQ(ReadIniValue("lastdir", "", "SETTINGS", dir.Path(), FileName), "/music/a=b");
}

TEST(SettingsStore, DefaultsToAFileBesideTheExecutableNamedAfterIt) {
    EXPECT_EQ(SettingsFolder(), std::filesystem::path(ExecutablePath()).parent_path().string());

    // This file lies outside any TempDir, so the test stops if one is there already rather than
    // overwrite and delete it.
    const std::string path = BesideExecutable(".ini");
    ASSERT_FALSE(std::filesystem::exists(path)) << path << " is left from an earlier run";
    WriteIniValue("LastDir", "/music", UnexpectedMessage);
    const std::string written = ReadBytes(path);
    const std::string read = ReadIniValue("LastDir");
    // Both results are held in strings by now, so the file can go before they are compared. Left
    // behind, it would stop the next run at the assertion above.
    std::filesystem::remove(path);
    EXPECT_EQ(written, "[settings]\r\nLastDir=/music\r\n");
    EXPECT_EQ(read, "/music");
}

// Every case is read with the key "Ex_Val" and the default "default", so an expected "default"
// means that no line matched, while an empty text means that a line matched without a value.
TEST(SettingsStore, ReadsExtendedValuesLineByLine) {
    struct Case {
        const char* name;
        std::string content;
        std::string expected;
    };
    // Only a line that starts with "[" opens a section: " [other]" is passed over and ex_val still
    // counts as part of [settings]. Blanks are forgiven after the closing bracket but not inside
    // the brackets.
    const Case cases[] = {
        {"key in other casing", "[settings]\r\nEX_Val=abc\r\n", "abc"},
        {"a further = ends the value", "[settings]\r\nex_val=a=b\r\n", "a"},
        {"blanks of the key ignored, of the value kept", "[settings]\r\n  ex_val  =  v  \r\n",
         "  v  "},
        {"header in other casing with blanks after it", "[SETTINGS]  \r\nex_val=1\r\n", "1"},
        {"header with blanks inside the brackets", "[ settings ]\r\nex_val=1\r\n", "default"},
        {"a line with a leading blank opens no section", "[settings]\r\n [other]\r\nex_val=1\r\n",
         "1"},
        {"key in another section", "[settings]\r\n[other]\r\nex_val=1\r\n", "default"},
        {"key before any section", "ex_val=1\r\n[settings]\r\n", "default"},
        {"the first line wins", "[settings]\nex_val=1\nex_val=2\n", "1"},
        {"bare CR line ends", "[settings]\rex_val=1\r", "1"},
        {"no value", "[settings]\r\nex_val\r\n", ""},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / FileName, c.content);
        EXPECT_EQ(ReadIniValue("Ex_Val", "default", "settings", dir.Path(), FileName), c.expected)
            << c.name;
    }
}

// Unlike an ordinary read, which leaves the folder empty, an extended read of a missing file
// leaves an empty file behind. In a missing folder that cannot work, and the caller gets the empty
// text.
TEST(SettingsStore, ReadingAnExtendedValueCreatesTheFileButNeedsTheFolder) {
    TempDir dir;
    EXPECT_EQ(ReadIniValue("ex_val", "default", "", dir.Path(), FileName), "default");
    EXPECT_TRUE(std::filesystem::exists(dir / FileName));
    EXPECT_EQ(ReadBytes(dir / FileName), "");

    EXPECT_EQ(ReadIniValue("ex_val", "default", "", dir / "none", FileName), "")
        << "a failure gives the empty text, not the default";
}

// An extended write touches more than its own line: line ends become CR LF, and blank lines and
// lines that begin with NUL disappear. Section headers keep their spelling, as "[Settings] " with
// its trailing blank shows.
TEST(SettingsStore, WritesExtendedValuesByRewritingTheFile) {
    struct Case {
        const char* name;
        std::string before;
        std::string after;
    };
    // The NUL case needs its s suffix: made from a plain literal, the string would end at the NUL
    // and lose the ex_key line. Where a key occurs twice both lines are replaced, although a read
    // takes only the first.
    const Case cases[] = {
        {"section missing: added at the end", "[other]\r\nex_key=1\r\n",
         "[other]\r\nex_key=1\r\n[settings]\r\nEx_Key=new\r\n"},
        {"key missing: first line of its section", "[settings]\r\na=1\r\n",
         "[settings]\r\nEx_Key=new\r\na=1\r\n"},
        {"every matching line replaced, in the caller's casing",
         "[settings]\r\nEX_KEY=1\r\nb=2\r\n ex_key = 3\r\n",
         "[settings]\r\nEx_Key=new\r\nb=2\r\nEx_Key=new\r\n"},
        {"other sections untouched", "[other]\r\nex_key=1\r\n[Settings] \r\nex_key=2\r\n",
         "[other]\r\nex_key=1\r\n[Settings] \r\nEx_Key=new\r\n"},
        {"lines beginning with NUL dropped", "[settings]\r\n\0junk\r\nex_key=1\r\n"s,
         "[settings]\r\nEx_Key=new\r\n"},
        {"LF lines come back as CR LF, blank ones gone", "[settings]\n\nex_key=1\nz=2",
         "[settings]\r\nEx_Key=new\r\nz=2\r\n"},
        {"empty file", "", "[settings]\r\nEx_Key=new\r\n"},
    };
    for (const Case& c : cases) {
        TempDir dir;
        WriteBytes(dir / FileName, c.before);
        WriteIniValue("Ex_Key", "new", UnexpectedMessage, "", dir.Path(), FileName);
        EXPECT_EQ(ReadBytes(dir / FileName), c.after) << c.name;
    }

    TempDir dir;
    WriteIniValue("Ex_Key", "v", UnexpectedMessage, "", dir.Path(), FileName);
    EXPECT_EQ(ReadBytes(dir / FileName), "[settings]\r\nEx_Key=v\r\n") << "missing file";
}

// The missing folder makes the write fail. The failure must reach the callback, and the folder
// must not be created on the way.
TEST(SettingsStore, AFailedExtendedWriteSaysSoAndLeavesTheFile) {
    TempDir dir;
    {
        MessageCatcher catcher;
        WriteIniValue("ex_key", "v", catcher.Function(), "", dir / "none", FileName);
        ExpectTheWriteErrorMessage(catcher.shown);
        EXPECT_FALSE(std::filesystem::exists(dir / "none"));
    }
}

// The write of 600 characters reports nothing; the cut shows when the value is read back.
TEST(SettingsStore, OrdinaryValuesComeBackCutTo511Characters) {
    TempDir dir;
    WriteIniValue("LastDir", std::string(600, 'a'), UnexpectedMessage, "", dir.Path(), FileName);
    EXPECT_EQ(ReadIniValue("LastDir", "", "", dir.Path(), FileName), std::string(511, 'a'));
}

TEST(SettingsStore, AnOrdinaryValueThatCannotBeStoredSaysSoAndTouchesNothing) {
    TempDir dir;
    const std::string path = dir / FileName;
#ifdef _WIN32
    // Declared outside the lambda so that the handle stays open while the write is tried, and
    // after dir so that it is closed before the folder is removed.
    UniqueHandle holder;
#endif
    // The held file has to stay the last case: the remove_all that begins another round could not
    // delete it while holder is open.
    const std::pair<std::string, std::function<void()>> cases[] = {
        {"a folder", [&] { std::filesystem::create_directory(path); }},
#ifdef _WIN32
        // Windows refuses to read or replace it while that program holds it.
        {"held open by another program without sharing",
         [&] {
             WriteBytes(path, "[settings]\r\nLastDir=/old\r\n");
             holder = UniqueHandle(::CreateFileW(ApiPath(path).c_str(), GENERIC_READ, 0, nullptr,
                                                 OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr));
             ASSERT_TRUE(holder);
         }},
#else
        {"a link to /dev/null", [&] { std::filesystem::create_symlink("/dev/null", path); }},
#endif
    };
    for (const auto& [name, make] : cases) {
        SCOPED_TRACE("settings file is " + name);
        std::filesystem::remove_all(path);
        make();
        // symlink_status looks at the entry itself. Following the link would give the type of
        // /dev/null, and a link replaced by something else could go unnoticed.
        const auto kind = std::filesystem::symlink_status(path).type();
        MessageCatcher catcher;
        WriteIniValue("LastDir", "/music", catcher.Function(), "", dir.Path(), FileName);
        // An ASSERT, because the lines below index shown[0].
        ASSERT_EQ(catcher.shown.size(), 1u);
        EXPECT_NE(catcher.shown[0].Text.find(path), std::string::npos) << catcher.shown[0].Text;
        EXPECT_EQ(catcher.shown[0].Title, "Korvalin");
        EXPECT_EQ(std::filesystem::symlink_status(path).type(), kind);
        // The one entry counted is the settings file, folder or link itself.
        EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()),
                                std::filesystem::directory_iterator()),
                  1)
            << "no temporary file is left";
    }
}

}  // namespace
}  // namespace korvalin
