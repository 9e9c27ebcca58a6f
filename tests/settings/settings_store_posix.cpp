// The settings store where POSIX systems differ from Windows: a file size
// limit (in a child process) that cuts a rewrite short as a full disk would,
// and symbolic links.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "settings/child_process.h"
#include "settings/settings_store.h"
#include "settings/settings_store_checks.h"
#include "support/temp_dir.h"

namespace korvalin {
namespace {

using namespace settings_store_test;
using test::InChildWithFileSizeLimit;
using test::ReadBytes;
using test::TempDir;
using test::WriteBytes;

TEST(SettingsStore, ARewriteCutShortSaysSoAndLeavesTheFileAsItWas) {
    TempDir dir;
    // A file-size limit below the new content makes the rewrite fail half-way.
    const std::string original = "[settings]\r\nex_key=old\r\n";
    WriteBytes(dir / FileName, original);
    const int result = InChildWithFileSizeLimit([&] {
        MessageCatcher catcher;
        WriteIniValue("ex_key", std::string(300, 'x'), catcher.Function(), "", dir.Path(),
                      FileName);
        return catcher.shown.size() == 1 ? 0 : 1;
    });
    EXPECT_EQ(result, 0) << "the failure was not shown";
    EXPECT_EQ(ReadBytes(dir / FileName), original);
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(dir.Path()), {}), 1)
        << "a temporary file was left behind";
}

TEST(SettingsStore, ALinkToTheSettingsFileStaysALink) {
    TempDir dir;
    WriteBytes(dir / "real.ini", "[settings]\r\nLastDir=/old\r\n");
    std::filesystem::create_symlink(dir / "real.ini", dir / FileName);
    WriteIniValue("LastDir", "/new", UnexpectedMessage, "", dir.Path(), FileName);
    EXPECT_TRUE(std::filesystem::is_symlink(dir / FileName));
    EXPECT_EQ(ReadBytes(dir / "real.ini"), "[settings]\r\nLastDir=/new\r\n");
}

}  // namespace
}  // namespace korvalin
