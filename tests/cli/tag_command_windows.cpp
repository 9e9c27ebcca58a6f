// The tag command where Windows has cases of its own: no Windows name holds
// a control character, but a tag can.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "support/mp3_fixture.h"
#include "support/run_program.h"
#include "support/temp_dir.h"
#include "tag_command_fixture.h"

namespace korvalin {
namespace {

using test::Korvalin;
using test::RawControl;
using test::TagValues;
using test::TempDir;

TEST(TagCommand, DryRunPrintsNoControlCharacterFromTags) {
    Korvalin korvalin;
    TempDir music;
    const std::string album = test::FolderName(music.Path());
    // The old Artist sets a colour; the old Album holds a C1 CSI (byte 0x9B in
    // the ID3v1 tag) that clears the screen on some terminals. The name is
    // outside ASCII and goes out as it is, in UTF-8.
    const std::string file = music / "\xC3\x89vil - Song.mp3";
    test::WriteMp3(file, {.Id3v1 = TagValues{"x\x1b[31m", "y", "\u009b2J"}});

    const test::ProgramResult result = korvalin.Run({"tag", music.Path(), "--dry-run"});
    EXPECT_EQ(result.ExitCode, 0) << result.Err;
    for (const auto& [name, printed] : {std::pair{"stdout", result.Out}, {"stderr", result.Err}}) {
        const std::size_t at = RawControl(printed);
        EXPECT_EQ(at, std::string::npos) << name << " holds a raw control byte at " << at << ": "
                                         << testing::PrintToString(printed);
    }
    const std::string report = file + ": Song \"y\" -> \"Song\"; Artist \"x\\e[31m\" -> " +
                               "\"\xC3\x89vil\"; Album \"\\xc2\\x9b2J\" -> \"" + album + "\"\n";
    EXPECT_TRUE(result.Out.starts_with(report)) << "the report is one line with its escapes:\n"
                                                << result.Out;
    EXPECT_EQ(result.Err, "");
}

}  // namespace
}  // namespace korvalin
